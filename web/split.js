// One split at a time of the chosen file, in the workers: the splitter's and the CRC workers', made afresh after one went wrong.
/* global tavrelinZip */
import { Missions } from "./missions.js";
import { openReader } from "./reader.js";

// The splitter runs in a worker made of the WebAssembly's script and the worker's own, both in
// the page, and so do the workers that compute the ZIP's CRC-32s; each says it is ready once
// the WebAssembly is compiled.
function startWorker(script) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(script);
    worker.onerror = (event) => reject(new Error(event.message ?? "a worker failed"));
    worker.onmessage = ({ data }) => (data.ready ? resolve(worker) : reject(new Error(data.unusable)));
  });
}

// One CRC worker per processor beside the page's and the splitter's, at least one and at most
// three.
const CRC_WORKERS = Math.max(1, Math.min(3, (navigator.hardwareConcurrency ?? 2) - 2));

// The workers, or null where the browser cannot run them (an old browser, or one without
// WebAssembly's SIMD).
async function startWorkers() {
  try {
    if (typeof WebAssembly !== "object" || typeof Worker !== "function") {
      throw new Error("no WebAssembly or no workers");
    }
    const code = `${document.querySelector("#tavrelin-wasm").textContent}\n${document.querySelector("#split-source").textContent}`;
    const script = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
    const [splitter, ...crcWorkers] = await Promise.all(Array.from({ length: 1 + CRC_WORKERS }, () => startWorker(script)));
    return { splitter, crcWorkers };
  } catch (error) {
    console.warn(String(error));
    return null;
  }
}

// The CRC-32s of the runs of the file's bytes between block edges and the places where
// missions start and end, as the workers give them, in any order: where each run starts, its
// size and its CRC, in arrays of numbers.
class Runs {
  constructor() {
    this.count = 0;
    this.at = new Float64Array(1024);
    this.size = new Float64Array(1024);
    this.crc = new Uint32Array(1024);
  }
  // Adds `runs` as the split worker gives them: { at, size, crc }, arrays of numbers.
  add(runs) {
    const count = this.count + runs.at.length;
    if (count > this.at.length) {
      for (const field of ["at", "size", "crc"]) {
        const larger = new this[field].constructor(Math.max(count, 2 * this.at.length));
        larger.set(this[field]);
        this[field] = larger;
      }
    }
    for (const field of ["at", "size", "crc"]) {
      this[field].set(runs[field], this.count);
    }
    this.count = count;
  }
  // Each mission's CRC-32 (`list` as the split worker gives it, in the file's order), joined
  // from the runs of its bytes in order. A mission ends with the next one's mark, so the two
  // share a run. Throws if a run is missing.
  crcsOf(list) {
    const { at, size, crc, count } = this;
    const order = new Uint32Array(count);
    order.forEach((_, index) => (order[index] = index));
    order.sort((a, b) => at[a] - at[b]);
    const crcs = new Uint32Array(list.count);
    let first = 0;
    for (let mission = 0; mission < list.count; mission++) {
      const start = list.starts[mission];
      while (first < count && at[order[first]] < start) {
        first += 1;
      }
      let joined = 0;
      for (let next = first, place = start; place < list.ends[mission]; next++) {
        const run = order[next];
        if (next >= count || at[run] !== place) {
          throw new Error(`no CRC-32 for the bytes at ${place}`);
        }
        joined = tavrelinZip.crc32Combine(joined, crc[run], size[run]);
        place += size[run];
      }
      crcs[mission] = joined;
    }
    return crcs;
  }
}

// A worker's uncaught error ends the split under way.
const failedWorker = (event) => {
  event.preventDefault?.();
  return { error: event.message || "a worker failed" };
};

// The page's splitter: split(file) runs the console tool's run on a file, one file at a time.
// `onText` gets the run's text whenever it comes, that of a failed folder write included.
export async function startSplitter(onText) {
  let workers = await startWorkers();
  if (!workers) {
    return null;
  }
  // The number of the split under way, or of the one that ended last. What the workers say
  // goes to the split that waits on them, and what they say of an abandoned split is dropped.
  let number = 0;
  const stale = (data) => data.split !== undefined && data.split !== number;
  let listener = () => {};
  let crcListener = () => {};
  // Abandons the split under way, if any: it gives nothing more.
  let abandon = () => {};
  // Fresh workers being started, after one went wrong; a split waits for them.
  let restarting = null;

  function attach() {
    workers.splitter.onmessage = ({ data }) => {
      if (stale(data)) {
        return;
      }
      if (data.text) {
        onText(data.text);
      }
      listener(data);
    };
    workers.splitter.onerror = (event) => listener(failedWorker(event));
    for (const worker of workers.crcWorkers) {
      worker.onmessage = ({ data }) => stale(data) || crcListener(data);
      worker.onerror = (event) => crcListener(failedWorker(event));
    }
  }
  attach();

  // After a worker has gone wrong, the workers are made afresh: a WebAssembly that has
  // stopped on an error stays stopped. False if they could not be.
  async function restart() {
    for (const worker of [workers.splitter, ...workers.crcWorkers]) {
      worker.terminate();
    }
    const fresh = await startWorkers();
    if (fresh) {
      workers = fresh;
      attach();
    }
    return fresh !== null;
  }

  // Splits `file` in the workers: each block read goes to the splitter, which passes it on to
  // a CRC worker. The promise gives the split's end, { done, headerSize, missions, crcs }
  // (the missions as the split worker gives them), once every CRC is in; { abandoned: true } once a newer split has
  // taken its place; or { error } if a worker or the page itself went wrong, which ends the
  // split there.
  function inWorkers(file, split, onProgress) {
    const { splitter, crcWorkers } = workers;
    return new Promise((resolve) => {
      // Blocks handed to a CRC worker, and those whose CRCs are in.
      let toSum = 0;
      let summed = 0;
      let failed = false;
      let ended = null;
      let over = false;
      const runs = new Runs();
      const reader = openReader(file);
      const finish = (result) => {
        if (over) {
          return;
        }
        over = true;
        listener = crcListener = () => {};
        abandon = () => {};
        reader.stop();
        resolve(result);
      };
      abandon = () => finish({ abandoned: true });
      // Whatever goes wrong in a handler ends the split with it, rather than leave it waiting.
      const guarded = (handle) => (data) => {
        try {
          if (data.error) {
            throw new Error(data.error);
          }
          handle(data);
        } catch (error) {
          finish({ error });
        }
      };
      const settle = () => {
        if (ended && summed === toSum) {
          // Every block is summed and given back: the next split reads into the same buffers.
          if (!failed) {
            reader.keepBuffers();
          }
          finish({ ...ended, crcs: runs.crcsOf(ended.missions) });
        }
      };
      listener = guarded((data) => {
        if (data.failed) {
          failed = true;
          // No block is read after the one the run failed on.
          reader.stop();
        }
        if (data.block) {
          crcWorkers[toSum % crcWorkers.length].postMessage({ block: data.block, split }, [data.block.bytes]);
          toSum += 1;
        }
        if (data.tail) {
          runs.add(data.tail);
        }
        if (data.fed !== undefined) {
          onProgress(data.fed);
        }
        if (data.end) {
          ended = data.end;
          settle();
        }
      });
      crcListener = guarded((data) => {
        reader.giveBack(data.bytes);
        summed += 1;
        runs.add(data.segments);
        settle();
      });
      splitter.postMessage({ start: true, split });
      (async () => {
        for (;;) {
          let block;
          try {
            block = await reader.next();
          } catch (error) {
            console.warn(String(error));
            if (!over) {
              splitter.postMessage({ inputFailed: true, split });
            }
            return;
          }
          if (over) {
            return;
          }
          if (block === null) {
            break;
          }
          splitter.postMessage({ bytes: block.bytes, size: block.size, split }, [block.bytes]);
        }
        splitter.postMessage({ finish: true, split });
      })().catch((error) => finish({ error }));
    });
  }

  return {
    // Runs the console tool's run on `file`, abandoning the split before it; `onProgress`
    // gets how many bytes the splitter has taken so far. Gives { done, headerSize, missions }
    // (a Missions), { abandoned: true } once a newer split has taken its place, { error,
    // usable } if a worker or the page went wrong, none of its missions kept, and usable
    // whether fresh workers take the next file, or { unusable: true } if none could be made
    // after a split before it went wrong.
    async split(file, onProgress) {
      abandon();
      const split = ++number;
      if (restarting && !(await restarting)) {
        return { unusable: true };
      }
      if (split !== number) {
        return { abandoned: true };
      }
      const ended = await inWorkers(file, split, onProgress);
      if (ended.error) {
        console.warn(String(ended.error));
        restarting = restart();
        const usable = await restarting;
        return split === number ? { error: ended.error, usable } : { abandoned: true };
      }
      if (ended.abandoned) {
        return ended;
      }
      return { done: ended.done, headerSize: ended.headerSize, missions: new Missions(ended.missions, ended.crcs) };
    },
    // The run says that the missions could not be kept or saved.
    destinationFailed() {
      workers.splitter.postMessage({ destinationFailed: true });
    },
  };
}
