// One split at a time of the chosen file, in the split worker, made afresh after it went wrong.
import { Missions } from "./missions.js";
import { openReader } from "./reader.js";
import { words } from "./words.js";

// The splitter runs in a worker made of the WebAssembly's script and the worker's own, both in
// the page; it says it is ready once the WebAssembly is compiled. The same WebAssembly computes
// each mission's CRC-32 as its bytes pass: workers of their own for the CRCs, joined per
// mission, were 8 to 9% faster in Chromium over 200 MB, and slower in Firefox and WebKit.
function startWorker(script) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(script);
    worker.onerror = (event) => reject(new Error(event.message ?? "a worker failed"));
    worker.onmessage = ({ data }) => (data.ready ? resolve(worker) : reject(new Error(data.unusable)));
  });
}

// The split worker, or null where the browser cannot run it (an old browser, or one without
// WebAssembly's SIMD).
async function startSplitWorker() {
  try {
    if (typeof WebAssembly !== "object" || typeof Worker !== "function") {
      throw new Error("no WebAssembly or no workers");
    }
    const code = `${document.querySelector("#tavrelin-wasm").textContent}\n${document.querySelector("#split-source").textContent}`;
    const script = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
    return await startWorker(script);
  } catch (error) {
    console.warn(String(error));
    return null;
  }
}

// A worker's uncaught error ends the split under way; one the browser gives no message for is
// said in the player's words.
const failedWorker = (event) => {
  event.preventDefault?.();
  return { error: event.message || Object.assign(new Error("a worker failed"), { words: words("workerFailed") }) };
};

// The page's splitter: split(file) runs the console tool's run on a file, one file at a time.
// `onText` gets the run's text whenever it comes, that of a failed folder write included.
export async function startSplitter(onText) {
  let worker = await startSplitWorker();
  if (!worker) {
    return null;
  }
  // The number of the split under way, or of the one that ended last. What the worker says
  // goes to the split that waits on them, and what they say of an abandoned split is dropped.
  let number = 0;
  const stale = (data) => data.split !== undefined && data.split !== number;
  let listener = () => {};
  // Abandons the split under way, if any: it gives nothing more.
  let abandon = () => {};
  // A fresh worker being started, after one went wrong; a split waits for it.
  let restarting = null;

  function attach() {
    worker.onmessage = ({ data }) => {
      if (stale(data)) {
        return;
      }
      if (data.text) {
        onText(data.text);
      }
      listener(data);
    };
    worker.onerror = (event) => listener(failedWorker(event));
  }
  attach();

  // After the worker has gone wrong, it is made afresh: a WebAssembly that has stopped on an
  // error stays stopped. False if it could not be.
  async function restart() {
    worker.terminate();
    const fresh = await startSplitWorker();
    if (fresh) {
      worker = fresh;
      attach();
    }
    return fresh !== null;
  }

  // Splits `file` in the worker: each block read goes to the splitter, which gives it back.
  // The promise gives the split's end, { done, headerSize, missions } (the missions as the
  // split worker gives them), once every block is back; { abandoned: true } once a newer split
  // has taken its place; or { error } if the worker or the page itself went wrong, which ends
  // the split there.
  function inWorker(file, split, onProgress) {
    const splitter = worker;
    return new Promise((resolve) => {
      // Blocks sent to the splitter, and those it has given back.
      let sent = 0;
      let back = 0;
      let failed = false;
      let ended = null;
      let over = false;
      const reader = openReader(file);
      const finish = (result) => {
        if (over) {
          return;
        }
        over = true;
        listener = () => {};
        abandon = () => {};
        reader.stop();
        resolve(result);
      };
      abandon = () => finish({ abandoned: true });
      // Whatever goes wrong in a handler ends the split with it, rather than leave it waiting.
      const guarded = (handle) => (data) => {
        try {
          if (data.error) {
            throw data.error instanceof Error ? data.error : new Error(data.error);
          }
          handle(data);
        } catch (error) {
          finish({ error });
        }
      };
      const settle = () => {
        if (ended && back === sent) {
          // Every block is given back: the next split reads into the same buffers.
          if (!failed) {
            reader.keepBuffers();
          }
          finish(ended);
        }
      };
      listener = guarded((data) => {
        if (data.failed) {
          failed = true;
          // No block is read after the one the run failed on.
          reader.stop();
        }
        if (data.bytes) {
          reader.giveBack(data.bytes);
          back += 1;
        }
        if (data.fed !== undefined) {
          onProgress(data.fed);
        }
        if (data.end) {
          ended = data.end;
        }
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
          sent += 1;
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
    // whether a fresh worker takes the next file, or { unusable: true } if none could be made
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
      const ended = await inWorker(file, split, onProgress);
      if (ended.error) {
        console.warn(String(ended.error));
        restarting = restart();
        const usable = await restarting;
        return split === number ? { error: ended.error, usable } : { abandoned: true };
      }
      if (ended.abandoned) {
        return ended;
      }
      return { done: ended.done, headerSize: ended.headerSize, missions: new Missions(ended.missions) };
    },
    // The run says that the missions could not be kept or saved.
    destinationFailed() {
      worker.postMessage({ destinationFailed: true });
    },
  };
}
