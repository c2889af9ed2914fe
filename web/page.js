// Tavrelin's page: hands the chosen file to the splitter a piece at a time and offers its missions.
/* global tavrelinZip */

// The file is read in slices of 8 MiB, four at a time: in every engine that delivers a local
// file's bytes fastest, and reads made one at a time are several times slower. Each block goes,
// its buffer transferred, to a worker that splits it and then to one that computes its CRC-32s,
// so that reading, splitting and summing overlap.
//
// What a split holds of the file is bounded here, not by the collector. Each slice is read
// with its stream's own-buffer (BYOB) reader into one of the page's buffers of READ_SIZE,
// which goes to the splitter, on to a CRC worker and back to be read into again. At most
// IN_FLIGHT are being read and AHEAD read and not yet summed, so a split uses at most
// IN_FLIGHT + AHEAD buffers, (4 + 2) x 8 MiB = 48 MiB, whatever the file's size; beside them
// each worker's WebAssembly memory (16 MiB reserved, of which the splitter's state and a
// 256 KiB piece are used) and what the engine itself holds while it reads. Over a 2 GiB file
// the browser grew by 59 to 60 MiB in Chromium and 112 to 119 MiB in Firefox, whose content
// process holds about 60 MiB of its own in reading; with AHEAD at 4 (the same pace within
// the bench's noise) by 75 and up to 128 MiB. A split abandoned for a newer one, or one that
// went wrong, leaves its buffers to the collector, and the next makes its own. Read this way,
// four slices at a time, a 200 MB file went in 122 to 137 ms in Chromium against 174 to 215
// with arrayBuffer(), and in 160 to 215 against 259 to 314 in Firefox. WebKit has no such
// reader for a file: there each block is a new buffer of the engine's, which only its
// collector frees (+217 to 253 MiB over 2 GiB).
const READ_SIZE = 8 << 20;
// The file's last 8 MiB are read in slices of 1 MiB, so that what is left to split and sum
// once the last bytes are in is small.
const LAST_READ_SIZE = 1 << 20;
const IN_FLIGHT = 4;
const AHEAD = 2;
const PROGRESS_DELAY_MS = 200;
// The folder the game looks for its missions in, beside scenario.res; the ZIP holds it too.
const MISSIONS = "MISSIONS";

const $ = (selector) => document.querySelector(selector);
const chooser = $("#scenario");
const consoleText = $("#console");
const progress = $("#progress");
const source = $("#source");
const verdict = $("#verdict");
const header = $("#header");
const notice = $("#notice");
const refusal = $("#refusal");
const notScenario = $("#not-scenario");
const actions = $(".actions");
const table = $("#missions");
const list = $("#missions tbody");
const help = $("#missions-help");
const download = $("#download");
const saveFolder = $("#save-folder");
const stopWrite = $("#stop-write");
const folderQuestion = $("#folder-question");
const folderFound = $("#folder-found");
const folderYes = $("#folder-yes");
const folderNo = $("#folder-no");

function show(element, text) {
  element.textContent = text;
  element.hidden = text === "";
}

// One formatter for every number: making one per row costs tens of milliseconds on a long list.
const numbers = new Intl.NumberFormat("en-US");
const count = (n, one, many) => `${numbers.format(n)} ${n === 1 ? one : many}`;
// Names in either case of the ASCII letters, as the game's file system takes them.
const lower = (name) => name.replace(/[A-Z]/g, (letter) => letter.toLowerCase());
const sameName = (a, b) => lower(a) === lower(b);

// The splitter runs in a worker made of the WebAssembly's script and the worker's own, both in
// the page, and so do the workers that compute the ZIP's CRC-32s; each says it is ready once
// the WebAssembly is compiled. An old browser, or one without WebAssembly's SIMD, gets a
// sentence instead of a silent page.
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

async function startSplitter() {
  try {
    if (typeof WebAssembly !== "object" || typeof Worker !== "function") {
      throw new Error("no WebAssembly or no workers");
    }
    const code = `${$("#tavrelin-wasm").textContent}\n${$("#split-source").textContent}`;
    const script = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
    const [splitter, ...crcWorkers] = await Promise.all(
      Array.from({ length: 1 + CRC_WORKERS }, () => startWorker(script)),
    );
    return { splitter, crcWorkers };
  } catch (error) {
    console.warn(String(error));
    $("#unsupported").hidden = false;
    chooser.disabled = true;
    document.body.dataset.ready = "unsupported";
    return null;
  }
}

// Whether the engine reads a file into buffers of the page's own.
const ownBuffers = (() => {
  try {
    new Blob().stream().getReader({ mode: "byob" }).releaseLock();
    return true;
  } catch {
    return false;
  }
})();
// A finished split's buffers, for the next to read into.
let spareBuffers = [];

// How long a read into the page's buffer may go without a byte before its slice is read
// the engine's way: Chromium's reader now and then stops giving bytes altogether
// (a few times in a thousand slices, more often on a loaded machine).
const STALL_MS = 2000;

// Reads `part` into `buffer`, from its start: { bytes, size }, `bytes` the buffer (a new
// object for the same memory) and `size` how much of it was filled, less than the part's
// size only if the file ended early. The reader never asks past the part's end, where
// Chromium's now and then never answers.
async function readInto(part, buffer) {
  const reader = part.stream().getReader({ mode: "byob" });
  let size = 0;
  let timer;
  try {
    while (size < part.size) {
      const read = reader.read(new Uint8Array(buffer, size, part.size - size));
      const stalled = new Promise((resolve) => (timer = setTimeout(resolve, STALL_MS)));
      const first = await Promise.race([read, stalled]);
      clearTimeout(timer);
      if (first === undefined) {
        // Cancelled, the read gives back no buffer where the engine follows the streams
        // standard, and the bytes read into it so far go with it: the whole slice comes
        // again in a buffer of the engine's and is copied.
        reader.cancel().catch(() => {});
        buffer = (await read).value?.buffer ?? new ArrayBuffer(READ_SIZE);
        const bytes = new Uint8Array(await part.arrayBuffer());
        new Uint8Array(buffer, 0, bytes.length).set(bytes);
        return { bytes: buffer, size: bytes.length };
      }
      const { value, done } = await read;
      buffer = value?.buffer ?? buffer;
      if (done) {
        break;
      }
      size += value.byteLength;
    }
  } finally {
    clearTimeout(timer);
  }
  // Chromium keeps a stream's pipe open until it is read to its end or cancelled.
  reader.cancel().catch(() => {});
  return { bytes: buffer, size };
}

const workers = await startSplitter();
if (workers) {
  start(workers);
}

function start(workers) {
  let { splitter, crcWorkers } = workers;
  // The number of the split under way, or of the one shown last. What the workers say goes to
  // the split that waits on them, and what they say of an abandoned split is dropped; the run's
  // text goes on screen whenever it comes, a failed folder write's included.
  let splitNumber = 0;
  const stale = (data) => data.split !== undefined && data.split !== splitNumber;
  let listener = () => {};
  let crcListener = () => {};
  // A worker's uncaught error ends the split under way.
  const failedWorker = (event) => {
    event.preventDefault?.();
    return { error: event.message || "a worker failed" };
  };
  function attach() {
    splitter.onmessage = ({ data }) => {
      if (stale(data)) {
        return;
      }
      if (data.text) {
        consoleText.textContent += data.text;
      }
      listener(data);
    };
    splitter.onerror = (event) => listener(failedWorker(event));
    for (const worker of crcWorkers) {
      worker.onmessage = ({ data }) => stale(data) || crcListener(data);
      worker.onerror = (event) => crcListener(failedWorker(event));
    }
  }
  attach();

  // After a worker has gone wrong, the split's workers are made afresh: a WebAssembly that
  // has stopped on an error stays stopped.
  async function restartWorkers() {
    for (const worker of [splitter, ...crcWorkers]) {
      worker.terminate();
    }
    const fresh = await startSplitter();
    if (fresh) {
      ({ splitter, crcWorkers } = fresh);
      attach();
    }
    return fresh !== null;
  }

  // The split whose missions are listed: { file, missions: [{ name, start, end, crc }] }.
  // Actions take it when they are clicked, so a later split does not change what they save.
  let shown = null;
  // What the page is doing with the splitter or a folder ("split", "folder" or ""). A file
  // chosen during a split replaces it; one chosen during a folder write waits for the write
  // to end, and is split then.
  let busy = "";
  // The button that had the focus when a split took the controls away. WebKit lets go of the
  // focus of a button it disables, so it is given back once the controls are the player's.
  let focusBeforeSplit = null;
  // Abandons the split under way, if any: it shows nothing more.
  let abandonSplit = () => {};
  // Fresh workers being started, after one went wrong; a split waits for them.
  let restarting = null;

  // A refusal has a line of its own, so that the work's own sentences go on beside it.
  function refuse(sentence) {
    show(refusal, sentence);
  }

  // The work has ended: the controls are the player's again, and a refusal's reason is gone.
  function idle() {
    busy = "";
    chooser.disabled = false;
    download.disabled = saveFolder.disabled = !shown || shown.missions.length === 0;
    show(refusal, "");
    const lost = !document.activeElement || document.activeElement === document.body;
    if (focusBeforeSplit && lost && !focusBeforeSplit.disabled) {
      focusBeforeSplit.focus({ preventScroll: true });
    }
    focusBeforeSplit = null;
  }

  // Each split's MISSIONS.zip is built once the split's first rows are in, in a worker where
  // the browser allows one: in Chromium every slice of a file costs a trip to the browser
  // process (about 0.2 ms), which on thousands of missions would hold up the page. Building
  // it while the file is read would slow the reading down by as much.
  const zipWorker = startZipWorker();
  let zips = 0;

  function startZipWorker() {
    const script = `${$("#zip-source").textContent}
onmessage = ({ data: { id, file, entries, when } }) => {
  const zip = new Blob(tavrelinZip.parts(file, entries, new Date(when)), { type: "application/zip" });
  postMessage({ id, zip });
};
postMessage({ ready: true });`;
    try {
      const worker = new Worker(URL.createObjectURL(new Blob([script], { type: "text/javascript" })));
      const state = { worker, ready: false, waiting: new Map() };
      worker.onmessage = ({ data }) => {
        if (data.ready) {
          state.ready = true;
        } else {
          state.waiting.get(data.id)?.resolve(data.zip);
          state.waiting.delete(data.id);
        }
      };
      worker.onerror = () => {
        state.ready = false;
        state.waiting.forEach(({ reject }) => reject(new Error("the ZIP worker failed")));
        state.waiting.clear();
      };
      return state;
    } catch (error) {
      console.warn(String(error));
      return null;
    }
  }

  // The ZIP of a split's missions, from the worker or, where there is none, from the page.
  function zipOf(file, missions, when) {
    const entries = missions.map((mission) => ({ ...mission, name: `${MISSIONS}/${mission.name}` }));
    const here = () => new Blob(tavrelinZip.parts(file, entries, new Date(when)), { type: "application/zip" });
    if (!zipWorker?.ready) {
      return Promise.resolve().then(here);
    }
    const id = ++zips;
    const zip = new Promise((resolve, reject) => zipWorker.waiting.set(id, { resolve, reject }));
    zipWorker.worker.postMessage({ id, file, entries, when });
    return zip.catch(here);
  }

  // The first rows go in at once and the rest a batch at a time after, so that laying out
  // thousands of rows (0.06 to 0.25 s for 2,000 in each engine) does not hold up the end of
  // the split. The promise gives true once every row is in, false if a later list replaced it.
  const FIRST_ROWS = 100;
  const ROWS_PER_BATCH = 500;
  let listing = 0;
  function listMissions(missions) {
    const rowsOf = (from, to) => {
      const rows = document.createDocumentFragment();
      missions.slice(from, to).forEach((mission, offset) => {
        const row = document.createElement("tr");
        const name = document.createElement("td");
        const save = document.createElement("button");
        save.type = "button";
        save.className = "mission";
        save.dataset.index = String(from + offset);
        save.textContent = mission.name;
        name.append(save);
        const size = document.createElement("td");
        size.textContent = numbers.format(mission.end - mission.start);
        row.append(name, size);
        rows.append(row);
      });
      return rows;
    };
    const generation = ++listing;
    list.replaceChildren(rowsOf(0, FIRST_ROWS));
    table.hidden = help.hidden = missions.length === 0;
    return new Promise((resolve) => {
      const more = (from) => {
        if (generation !== listing || from >= missions.length) {
          resolve(generation === listing);
          return;
        }
        list.append(rowsOf(from, from + ROWS_PER_BATCH));
        setTimeout(() => more(from + ROWS_PER_BATCH));
      };
      setTimeout(() => more(FIRST_ROWS));
    });
  }

  function saveBlob(blob, name) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  }

  // The bytes of `file` in order: next() gives the next block, { bytes, size } (an ArrayBuffer
  // and how many of its first bytes are the file's), or null at the end, and rejects if the
  // file cannot be read on. A block shorter than asked (the file shrank after it was chosen)
  // is given, and the read after it fails. Blocks are read into `buffers.free`, or new ones.
  function openReader(file, buffers) {
    const reads = [];
    let at = 0;
    let cut = false;
    let stopped = false;
    const readMore = () => {
      while (!stopped && reads.length < IN_FLIGHT && at < file.size) {
        const size = Math.min(file.size - at > READ_SIZE ? READ_SIZE : LAST_READ_SIZE, file.size - at);
        const part = file.slice(at, at + size);
        const read = ownBuffers
          ? readInto(part, buffers.free.pop() ?? new ArrayBuffer(READ_SIZE))
          : part.arrayBuffer().then((bytes) => ({ bytes, size: bytes.byteLength }));
        // A failure is the caller's to see once it asks for that block; the reads after it
        // may fail too, unasked.
        read.catch(() => {});
        reads.push({ read, size });
        at += size;
      }
    };
    readMore();
    return {
      async next() {
        if (cut) {
          throw new DOMException(`${file.name} ended before its size`, "NotReadableError");
        }
        if (reads.length === 0) {
          return null;
        }
        const { read, size } = reads.shift();
        const block = await read;
        cut = block.size !== size;
        readMore();
        return block;
      },
      // No more is read.
      stop() {
        stopped = true;
      },
    };
  }

  // Each mission's CRC-32, from the CRCs of the runs of its bytes between block edges and
  // the places where missions start and end, keyed by where each run starts.
  function withCrcs(missions, runs) {
    for (const mission of missions) {
      let crc = 0;
      for (let at = mission.start; at < mission.end; ) {
        const run = runs.get(at);
        crc = tavrelinZip.crc32Combine(crc, run.crc, run.size);
        at += run.size;
      }
      mission.crc = crc;
    }
    return missions;
  }

  // Splits `file` in the workers: each block read goes to the splitter, which passes it on to
  // a CRC worker. The run's text goes on screen as it comes, and the promise gives the split's
  // end, { done, headerSize, missions: [{ name, start, end, crc }] }, once every CRC is in;
  // { abandoned: true } once a newer split has taken its place; or { error } if a worker or
  // the page itself went wrong, which ends the split there.
  function splitInWorkers(file, started, split) {
    return new Promise((resolve) => {
      let sent = 0;
      // Blocks handed to a CRC worker, and those whose CRCs are in.
      let toSum = 0;
      let summed = 0;
      let failed = false;
      let ended = null;
      let over = false;
      const runs = new Map();
      let wake = () => {};
      const buffers = { free: spareBuffers };
      spareBuffers = [];
      const reader = openReader(file, buffers);
      const finish = (result) => {
        if (over) {
          return;
        }
        over = true;
        listener = crcListener = () => {};
        abandonSplit = () => {};
        reader.stop();
        wake();
        resolve(result);
      };
      abandonSplit = () => finish({ abandoned: true });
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
            spareBuffers = buffers.free;
          }
          finish({ ...ended, missions: withCrcs(ended.missions, runs) });
        }
      };
      listener = guarded((data) => {
        failed ||= Boolean(data.failed);
        if (data.block) {
          crcWorkers[toSum % crcWorkers.length].postMessage({ block: data.block, split }, [data.block.bytes]);
          toSum += 1;
        }
        for (const run of data.tail ?? []) {
          runs.set(run.at, run);
        }
        if (data.fed !== undefined && performance.now() - started > PROGRESS_DELAY_MS) {
          progress.hidden = false;
          progress.value = data.fed / file.size;
        }
        if (data.end) {
          ended = data.end;
          settle();
        }
        wake();
      });
      crcListener = guarded((data) => {
        if (ownBuffers) {
          buffers.free.push(data.bytes);
        }
        summed += 1;
        for (const run of data.segments) {
          runs.set(run.at, run);
        }
        settle();
        wake();
      });
      splitter.postMessage({ start: true, split });
      (async () => {
        for (;;) {
          // The blocks read and not yet summed are all the page holds of the file.
          while (!over && !failed && sent - summed >= AHEAD) {
            await new Promise((resolve) => (wake = resolve));
          }
          if (over) {
            return;
          }
          if (failed) {
            break;
          }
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

  // Runs the console tool's run on `file`: the same banner, messages and missions.
  async function split(file) {
    abandonSplit();
    const number = ++splitNumber;
    busy = "split";
    shown = null;
    listMissions([]);
    if (document.activeElement === download || document.activeElement === saveFolder) {
      focusBeforeSplit = document.activeElement;
    }
    download.disabled = saveFolder.disabled = true;
    actions.hidden = true;
    show(verdict, "");
    show(header, "");
    show(notice, "");
    const isScenario = sameName(file.name, "scenario.res");
    show(notScenario, isScenario ? "" : `${file.name} is not the game's scenario.res; it is split all the same.`);
    const named = `${file.name}, ${numbers.format(file.size)} bytes`;
    source.textContent = `Splitting ${named}…`;
    consoleText.hidden = false;
    consoleText.textContent = "";

    const started = performance.now();
    const when = Date.now();
    progress.value = 0;
    progress.hidden = true;
    if (restarting && !(await restarting)) {
      return;
    }
    if (number !== splitNumber) {
      return;
    }
    const ended = await splitInWorkers(file, started, number);
    if (ended.abandoned) {
      // A file chosen since is being split: nothing of this one is shown.
      return;
    }
    progress.hidden = true;
    source.textContent = named;
    if (ended.error) {
      await splitFailed(file, ended.error);
      return;
    }
    const { done, headerSize, missions } = ended;
    // The ZIP is begun once the first rows are on screen.
    const zip = missions.length > 0 ? new Promise((resolve) => setTimeout(resolve)).then(() => zipOf(file, missions, when)) : null;
    shown = { file, missions, zip };
    const listed = listMissions(missions);
    if (done) {
      if (missions.length === 0) {
        show(verdict, "This file holds no mission mark, so it is probably not the game's resource file.");
      } else {
        const first = missions.length === 1 ? "it" : "the first";
        show(
          header,
          `${count(missions.length, "mission", "missions")}; ${count(headerSize, "header byte", "header bytes")} came before ${first}.`,
        );
      }
    }
    actions.hidden = false;
    idle();
    // On a phone the actions are below the fold: they are brought into view, the focus left
    // where it is.
    if (missions.length > 0 && actions.getBoundingClientRect().bottom > window.innerHeight) {
      actions.scrollIntoView({ block: "nearest" });
    }
    // How long the last split took to its first rows and to its whole list, and how many
    // splits have ended with their lists, for whoever waits on the page (its tests and its
    // benchmark).
    document.body.dataset.splitMilliseconds = String(performance.now() - started);
    if (!(await listed)) {
      return;
    }
    document.body.dataset.listMilliseconds = String(performance.now() - started);
    splitEnded();
  }

  const splitEnded = () => (document.body.dataset.splits = String(Number(document.body.dataset.splits ?? 0) + 1));

  // A split that went wrong in a worker or in the page: it ends with a sentence, none of its
  // missions kept, and the page takes the next file with fresh workers.
  async function splitFailed(file, error) {
    console.warn(String(error));
    const number = splitNumber;
    restarting = restartWorkers();
    const usable = await restarting;
    if (number !== splitNumber) {
      return;
    }
    if (usable) {
      show(verdict, `The split of ${file.name} went wrong inside the page (${error.message ?? error}); nothing of it is kept. Choose the file again.`);
      idle();
    } else {
      busy = "";
    }
    splitEnded();
  }

  // Whether the file can still be read as it was split. A browser that notices a change on
  // disk (Chromium, by the file's time) refuses to read it; the player is told in words.
  async function stillReadable(file) {
    try {
      await file.slice(0, 1).arrayBuffer();
      return true;
    } catch (error) {
      console.warn(String(error));
      show(notice, `${file.name} changed since it was split; choose it again.`);
      return false;
    }
  }

  // The ZIP of the split shown when Download was clicked, whatever is split after.
  async function saveZip() {
    const clicked = shown;
    const { file, zip } = clicked;
    if (!(await stillReadable(file))) {
      return;
    }
    try {
      saveBlob(await zip, `${MISSIONS}.zip`);
      // Said only beside the missions it holds: beside a later file's, the player would
      // unpack the wrong game's.
      if (shown === clicked) {
        const unpack = `Unpack ${MISSIONS}.zip into the game directory, beside scenario.res`;
        show(notice, `${unpack}: its missions go into ${MISSIONS} there.`);
      }
    } catch (error) {
      console.warn(String(error));
      show(notice, `${MISSIONS}.zip could not be made (${error.name ?? error}); choose ${file.name} again.`);
    }
  }

  async function saveMission(index) {
    const { file, missions } = shown;
    const mission = missions[index];
    if (await stillReadable(file)) {
      saveBlob(file.slice(mission.start, mission.end, "application/octet-stream"), mission.name);
    }
  }

  // One mission into the folder `out`. A writable goes to its file only at close(), so a file
  // that was there is replaced only once the mission is written in full; but asking for a file
  // that was not there makes it at once, empty, so a write that fails or is stopped removes
  // the file it made. A stop is heeded up to the close, the last step that can be taken back.
  // Gives null once the mission is written, or { error, leftEmpty }, where leftEmpty says the
  // empty file it made could not be removed.
  async function writeMission(out, file, mission, isNew, stopped) {
    let writable = null;
    try {
      const handle = await out.getFileHandle(mission.name, { create: true });
      writable = await handle.createWritable();
      await writable.write(file.slice(mission.start, mission.end));
      if (stopped()) {
        throw new DOMException("the write was stopped", "AbortError");
      }
      await writable.close();
      return null;
    } catch (error) {
      await writable?.abort().catch(() => {});
      if (isNew) {
        try {
          await out.removeEntry(mission.name);
        } catch (removal) {
          // A file that was never made is as good as one removed.
          if (removal?.name !== "NotFoundError") {
            console.warn(String(removal));
            return { error, leftEmpty: true };
          }
        }
      }
      return { error, leftEmpty: false };
    }
  }

  // Chromium checks the files it closes and now and then holds a close for 5 s; closes made
  // together wait together. Measured with 50 kB missions: 87 took 68 s one at a time and
  // 1.2 s all at once, 2,000 took 54 s 256 at a time and 10 s all at once. So the missions
  // are written all at once, up to this many.
  const WRITES_AT_ONCE = 2000;

  // The player's answer to the question of whether to write into a folder the page has doubts
  // about: true to write.
  function ask(found, yes) {
    show(folderFound, found);
    folderYes.textContent = yes;
    folderQuestion.hidden = false;
    folderYes.focus();
    return new Promise((resolve) => {
      const answer = (write) => () => {
        folderQuestion.hidden = true;
        folderYes.onclick = folderNo.onclick = null;
        resolve(write);
      };
      folderYes.onclick = answer(true);
      folderNo.onclick = answer(false);
    });
  }

  // Where the missions go in the folder the player chose: into it if it is the game's MISSIONS
  // folder, into its MISSIONS (made if need be) if it holds scenario.res, and otherwise there
  // too if the player says so once told what the folder holds; null if not.
  async function missionsFolder(folder) {
    if (sameName(folder.name, MISSIONS)) {
      return { out: folder, where: folder.name };
    }
    let scenario = false;
    let files = 0;
    let folders = 0;
    let name = MISSIONS;
    for await (const [entry, handle] of folder.entries()) {
      if (handle.kind === "file") {
        files += 1;
        scenario ||= sameName(entry, "scenario.res");
      } else {
        folders += 1;
        name = sameName(entry, MISSIONS) ? entry : name;
      }
    }
    const where = `${folder.name}/${name}`;
    if (!scenario) {
      const holds =
        files + folders === 0 ? "nothing" : `${count(files, "file", "files")} and ${count(folders, "folder", "folders")}`;
      const found = `${folder.name} holds ${holds} but no scenario.res, so it is probably not the game directory.`;
      if (!(await ask(`${found} Write the missions into ${where} all the same?`, `Write into ${where}`))) {
        return null;
      }
    }
    return { out: await folder.getDirectoryHandle(name, { create: true }), where };
  }

  // The names of the files in `out` before the write: the others the write makes.
  async function fileNames(out) {
    const names = new Set();
    for await (const [name, handle] of out.entries()) {
      if (handle.kind === "file") {
        names.add(name);
      }
    }
    return names;
  }

  // Set by the Stop button: after it no write starts, and none that has not begun its close
  // goes on to it.
  let stopping = false;

  // A file chosen during a folder write, split once the write ends.
  let waiting = null;

  // The console tool's way, where the browser allows it: the missions in the MISSIONS folder of
  // the game directory the player chooses, each file the one that was there or a mission written
  // in full. Nothing else can be started meanwhile, the picker's time included.
  async function writeFolder() {
    if (busy || !shown) {
      return;
    }
    const { file, missions } = shown;
    busy = "folder";
    stopping = false;
    chooser.disabled = download.disabled = saveFolder.disabled = true;
    show(notice, "");
    let written = 0;
    let where = "the folder";
    // The mission whose write failed first, once one has; no write starts after it.
    let failed = null;
    // Files this write made and could not remove after their writes failed or were stopped.
    const leftEmpty = [];
    // Whether Stop had the focus when pressed: disabled, it loses it to the page.
    let stopHadFocus = false;
    try {
      let folder;
      try {
        folder = await window.showDirectoryPicker({ id: "tavrelin-game", mode: "readwrite" });
      } catch (error) {
        // A cancel and Chromium's "Don't Allow" both come as an AbortError.
        console.warn(String(error));
        show(
          notice,
          error?.name === "AbortError"
            ? "No folder was chosen or allowed; nothing was written."
            : `The folder could not be opened (${error?.name ?? error}); nothing was written.`,
        );
        return;
      }
      where = folder.name;
      const chosen = await missionsFolder(folder);
      if (!chosen) {
        show(notice, "Nothing was written.");
        return;
      }
      const { out } = chosen;
      where = chosen.where;
      const before = await fileNames(out);
      progress.value = 0;
      progress.hidden = false;
      stopWrite.hidden = false;
      stopWrite.disabled = false;
      if (document.activeElement === folderYes || document.activeElement === folderNo) {
        stopWrite.focus();
      }
      const sayProgress = () => {
        const what = stopping ? "Stopping" : `Writing ${count(missions.length, "mission", "missions")}`;
        show(notice, `${what}: ${numbers.format(written)} written…`);
      };
      sayProgress();
      stopWrite.onclick = () => {
        stopping = true;
        stopHadFocus = document.activeElement === stopWrite;
        stopWrite.disabled = true;
        sayProgress();
      };
      let next = 0;
      const writer = async () => {
        while (!failed && !stopping && next < missions.length) {
          const mission = missions[next++];
          const fault = await writeMission(out, file, mission, !before.has(mission.name), () => stopping);
          if (fault) {
            if (fault.leftEmpty) {
              leftEmpty.push(mission.name);
            }
            if (!stopping) {
              failed ??= { mission, error: fault.error };
            }
            return;
          }
          written += 1;
          progress.value = written / missions.length;
          if (!failed && written < missions.length) {
            sayProgress();
          }
        }
      };
      await Promise.all(Array.from({ length: Math.min(WRITES_AT_ONCE, missions.length) }, writer));
      if (failed) {
        throw failed.error;
      }
      if (written < missions.length) {
        const were = `${numbers.format(written)} of ${count(missions.length, "mission", "missions")} ${written === 1 ? "was" : "were"}`;
        show(notice, `The write was stopped: ${were} written to ${where}; the others were left as they were.`);
      } else {
        show(notice, `${count(written, "mission was", "missions were")} written to ${where}.`);
        consoleText.textContent += `Written to ${where}.\n`;
      }
    } catch (error) {
      console.warn(String(error));
      const what = failed ? `Writing ${failed.mission.name} into ${where}` : `Writing into ${where}`;
      const of = `of ${count(missions.length, "mission", "missions")}, ${count(written, "was", "were")} written`;
      const kept = written === 0 ? "nothing was written" : `${of} and the others left as they were`;
      show(notice, `${what} failed (${error?.name ?? error}); ${kept}.`);
      // The run says it too, unless a file chosen meanwhile is about to take the console.
      if (!waiting) {
        splitter.postMessage({ destinationFailed: true });
      }
    } finally {
      if (leftEmpty.length > 0) {
        const [are, them] = leftEmpty.length === 1 ? ["is", "it"] : ["are", "them"];
        const names = leftEmpty.sort().join(", ");
        show(notice, `${notice.textContent} ${names} could not be removed and ${are} empty; delete ${them}.`);
      }
      const hadFocus = stopHadFocus || [stopWrite, folderYes, folderNo].includes(document.activeElement);
      progress.hidden = stopWrite.hidden = folderQuestion.hidden = true;
      stopWrite.onclick = null;
      idle();
      if (hadFocus) {
        saveFolder.focus();
      }
      // The file chosen meanwhile is split now, and what became of the write stays in view.
      if (waiting) {
        const outcome = notice.textContent;
        const file = waiting;
        waiting = null;
        take(file);
        show(notice, `Before this file, ${outcome.charAt(0).toLowerCase()}${outcome.slice(1)}`);
      }
    }
  }

  function take(file) {
    if (busy === "folder") {
      waiting = file;
      refuse(`${file.name}, chosen just now, will be split once the write into the folder ends.`);
    } else {
      split(file).catch((error) => {
        console.warn(String(error));
        idle();
      });
    }
  }

  chooser.addEventListener("change", () => {
    const [file] = chooser.files;
    // Cleared, so that choosing the same file again splits it again.
    chooser.value = "";
    if (file) {
      take(file);
    }
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    const file = event.dataTransfer?.files[0];
    if (file) {
      take(file);
    }
  });
  download.addEventListener("click", () => saveZip().catch((error) => console.warn(String(error))));
  list.addEventListener("click", (event) => {
    const button = event.target.closest("button.mission");
    if (button && shown && busy !== "folder") {
      saveMission(Number(button.dataset.index)).catch((error) => console.warn(String(error)));
    }
  });
  if ("showDirectoryPicker" in window) {
    saveFolder.hidden = false;
    saveFolder.addEventListener("click", () => writeFolder().catch((error) => console.warn(String(error))));
  }
  document.body.dataset.ready = "true";
}
