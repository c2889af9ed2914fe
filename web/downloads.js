// The downloads: MISSIONS.zip of a split's missions, or one mission on its own.
/* global tavrelinZip */
import { dropSpareBuffers } from "./reader.js";
import { say } from "./view.js";
import { MISSIONS, reason, words } from "./words.js";

// MISSIONS.zip is built when Download is clicked. Up to 64 MiB (COPIED_ZIP below), its chunks
// of small missions are read and copied (see zip.js) in workers where the browser allows them: in Chromium a worker's reads go no
// faster for being several at a time, and four workers build 200 MB in about 0.17 s where one
// took 0.4 s. What the chunks copy the browser holds only while it saves. It is not built
// ahead: even a Blob of a part per header and per mission cost Chromium about 1 KB a mission
// for as long as it lived (50 MiB for 50,000).
const ZIP_WORKERS = 4;
let zipWorkers = [];
let zips = 0;
// The workers' script, for the fresh worker each streamed ZIP gets.
let zipScript = null;

// Starts the workers, once the page can split, so that they are ready by the first Download.
export function startZipWorkers() {
  const script = `${document.querySelector("#zip-source").textContent}
onmessage = ({ data: { id, file, chunk, entries, when } }) => {
  const made = chunk
    ? tavrelinZip.chunkBlob(file, chunk)
    : tavrelinZip.streamed(file, entries, new Date(when), { made: (bytes) => postMessage({ id, made: bytes }) });
  made.then(
    (zip) => postMessage({ id, zip }),
    (error) => postMessage({ id, error: error.name ?? String(error), refused: error.refused === true }),
  );
};`;
  try {
    zipScript = URL.createObjectURL(new Blob([script], { type: "text/javascript" }));
    zipWorkers = Array.from({ length: ZIP_WORKERS }, () => {
      const worker = new Worker(zipScript);
      const state = { worker, usable: true, waiting: new Map() };
      worker.onmessage = ({ data }) => {
        const waiting = state.waiting.get(data.id);
        state.waiting.delete(data.id);
        if (data.error) {
          waiting?.reject(new DOMException("a ZIP worker could not read the file", data.error));
        } else {
          waiting?.resolve(data.zip);
        }
      };
      worker.onerror = (event) => {
        event.preventDefault?.();
        state.usable = false;
        state.waiting.forEach(({ reject }) => reject(new Error("a ZIP worker failed")));
        state.waiting.clear();
      };
      return state;
    });
  } catch (error) {
    console.warn(String(error));
  }
}

// How long a chunk may take in its worker before the page makes the ZIP itself: a worker the
// browser ends without an error event (out of memory, say) would otherwise leave Download
// waiting for ever. A chunk of 32 MiB takes tens of milliseconds from the page cache and
// seconds from a slow USB stick.
const CHUNK_WAIT_MS = 5000;
const CHUNK_WAIT_PER_MIB_MS = 1000;

// One chunk's Blob, from the next ZIP worker.
function chunkInWorker(file, chunk) {
  const usable = zipWorkers.filter((state) => state.usable);
  if (usable.length === 0) {
    return Promise.reject(new Error("no ZIP worker"));
  }
  const state = usable[zips % usable.length];
  const id = ++zips;
  const blob = new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => {
        state.usable = false;
        state.waiting.delete(id);
        reject(new Error("a ZIP worker did not answer"));
      },
      CHUNK_WAIT_MS + (chunk.size / (1 << 20)) * CHUNK_WAIT_PER_MIB_MS,
    );
    const settled = (settle) => (value) => {
      clearTimeout(timer);
      settle(value);
    };
    state.waiting.set(id, { resolve: settled(resolve), reject: settled(reject) });
  });
  state.worker.postMessage({ id, file, chunk });
  return blob;
}

// A ZIP of up to COPIED_ZIP bytes is made of chunks of memory (see zip.js): the quickest, and
// the browser holds the copies, about twice over, only while it saves. A larger one must not
// cost the browser memory in proportion to its size, and is one of two:
// - a Blob of its headers and slices of the file (tavrelinZip.parts), which costs the
//   browser little but takes Chromium about 0.3 ms a part to save: taken where the missions
//   are SLICED_MISSION bytes or more on average, so that the parts add at most about twice
//   the save's own time. Not in Firefox, which holds a saved Blob of 9 parts or more whole in
//   its main process.
// - a Blob of one part streamed from the ZIP's bytes (tavrelinZip.streamed), which Chromium
//   and Firefox keep on disk as it grows.
// See docs/performance.md.
const COPIED_ZIP = 64 << 20;
const SLICED_MISSION = 256 << 10;
const holdsManyParts = /\bFirefox\//.test(navigator.userAgent);

// A streamed ZIP is made in a worker of its own, ended once the ZIP is handed over, so that
// what it read goes with it rather than waiting for a garbage collector. The ZIP's Blob
// outlives the worker. A worker that has not made another block within STREAM_WAIT_MS is
// given up.
const STREAM_WAIT_MS = 15_000;

async function streamedInWorker(file, entries, when) {
  if (!zipScript) {
    throw new Error("no ZIP worker");
  }
  const worker = new Worker(zipScript);
  let timer = null;
  return new Promise((resolve, reject) => {
    const wait = () => {
      clearTimeout(timer);
      timer = setTimeout(() => reject(new Error("a ZIP worker did not answer")), STREAM_WAIT_MS);
    };
    wait();
    worker.onmessage = ({ data }) => {
      if (data.made !== undefined) {
        wait();
      } else if (data.error) {
        reject(Object.assign(new DOMException("a ZIP worker could not make the ZIP", data.error), { refused: data.refused }));
      } else {
        resolve(data.zip);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      reject(new Error("a ZIP worker failed"));
    };
    worker.postMessage({ id: 0, file, entries, when });
  }).finally(() => {
    clearTimeout(timer);
    worker.terminate();
  });
}

// The ZIP of `missions` (a Missions) of `file`, dated `when`, its chunks or its stream made in
// workers or, where there are none or they may not read the file (WebKit's may not read a
// file chosen in a page opened from disk), in the page.
function zipOf(file, missions, when) {
  const entries = tavrelinZip.inFolder(missions.list, MISSIONS);
  const size = tavrelinZip.size(entries);
  if (size > COPIED_ZIP && size / entries.count >= SLICED_MISSION && !holdsManyParts) {
    return Promise.resolve(new Blob(tavrelinZip.parts(file, entries, new Date(when)), { type: "application/zip" }));
  }
  if (size > COPIED_ZIP) {
    // The split's spare read buffers go first: 48 MiB that Firefox's worker would otherwise
    // add its own blocks to (at 2 GiB of 50,000 missions +190–202 MiB against +240–248).
    dropSpareBuffers();
    return streamedZip(file, entries, when);
  }
  const build = (chunk) => chunkInWorker(file, chunk);
  return tavrelinZip
    .blob(file, entries, new Date(when), { build })
    .catch(() => tavrelinZip.blob(file, entries, new Date(when)));
}

// The streamed ZIP, made in a worker, else on the page's thread. Where the browser will not make the streamed Blob (out of room for it on disk, say)
// the ZIP is a Blob of its headers and slices of the file: as little memory, and slower to
// save the more missions there are. So it is too where a worker may not read the file
// (WebKit, from a page opened from disk): WebKit keeps a streamed Blob in memory (+1,246 MiB
// over 200 MB of 2,000 missions, against +318 MiB for the slices).
async function streamedZip(file, entries, when) {
  const ofSlices = (error) => {
    console.warn(String(error));
    return new Blob(tavrelinZip.parts(file, entries, new Date(when)), { type: "application/zip" });
  };
  try {
    return await streamedInWorker(file, entries, when);
  } catch (error) {
    if (error.refused || error.name === "NotReadableError") {
      return ofSlices(error);
    }
  }
  try {
    return await tavrelinZip.streamed(file, entries, new Date(when));
  } catch (error) {
    if (!error.refused) {
      throw error;
    }
    return ofSlices(error);
  }
}

// The page lets go of what it saved a minute after handing it to the browser.
const HELD_MS = 60_000;

// Hands `blob` to the browser to save as `name`; gives the URL it was handed over by, which
// the caller revokes.
function handOver(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  return url;
}

function saveBlob(blob, name) {
  const url = handOver(blob, name);
  setTimeout(() => URL.revokeObjectURL(url), HELD_MS);
}

// Whether the file can still be read as it was split. A browser that notices a change on
// disk (Chromium, by the file's time) refuses to read it; the player is told in words while
// stillShown() says the file's split is shown.
async function stillReadable(file, stillShown = () => true) {
  try {
    await file.slice(0, 1).arrayBuffer();
    return true;
  } catch (error) {
    console.warn(String(error));
    if (stillShown()) {
      say("notice", words("changedSinceSplit", { file: file.name }));
    }
    return false;
  }
}

// The splits whose ZIP is being made. Download clicked again meanwhile makes no second ZIP:
// it would hold its own copies, or its own file on disk, beside the first's, and the player
// would get MISSIONS (1).zip besides.
const making = new Set();

// Whether a ZIP is being made (the folder write waits for it).
export const makingZip = () => making.size > 0;

// The last ZIP saved ({ shown, zip, urls, timer }), for as long as the page holds it after its
// last save: Download clicked again for the same split saves it again, not another ZIP beside
// it. The page holds one ZIP at most, and lets go of it before it makes another: Chromium
// made a streamed ZIP of 1 GiB three times slower while it held two before it (its Blobs on
// disk past what it allows them), even though their saves had ended.
let lastZip = null;

function letGoOfZip() {
  if (lastZip) {
    clearTimeout(lastZip.timer);
    lastZip.urls.forEach((url) => URL.revokeObjectURL(url));
    lastZip = null;
  }
}

// Saves the ZIP of `shown`, the split shown when Download was clicked ({ file, missions,
// when }, `when` the time its entries are dated), whatever is split after; stillShown() says
// whether it is shown yet. A click while that split's ZIP is being made does nothing.
export async function saveZip(shown, stillShown) {
  if (making.has(shown)) {
    return;
  }
  making.add(shown);
  try {
    await makeZip(shown, stillShown);
  } finally {
    making.delete(shown);
  }
}

async function makeZip(shown, stillShown) {
  const { file, missions, when } = shown;
  if (!(await stillReadable(file, stillShown))) {
    return;
  }
  try {
    if (lastZip?.shown !== shown) {
      letGoOfZip();
      // Making it takes a second or two for a file of hundreds of MB.
      if (stillShown()) {
        say("notice", words("makingZip"));
      }
      const zip = await zipOf(file, missions, when);
      // Another split's ZIP made meanwhile is let go of too: one at a time.
      letGoOfZip();
      lastZip = { shown, zip, urls: [], timer: null };
    }
    const held = lastZip;
    held.urls.push(handOver(held.zip, `${MISSIONS}.zip`));
    clearTimeout(held.timer);
    held.timer = setTimeout(() => {
      if (lastZip === held) {
        letGoOfZip();
      }
    }, HELD_MS);
    // Said only beside the missions it holds: beside a later file's, the player would
    // unpack the wrong game's.
    if (stillShown()) {
      // Windows' Extract All proposes a new folder named after the ZIP, inside which the ZIP's
      // own MISSIONS would go: MISSIONS\MISSIONS\almap01.alm, where the game does not look.
      say("notice", words("unpack"));
    }
  } catch (error) {
    console.warn(String(error));
    // What the ZIP reads is the chosen file alone. Firefox says AbortError for a file deleted
    // since it was chosen, where Chromium and WebKit say NotFoundError.
    const unread = words("notReadAgain", { file: file.name });
    const why = reason(error, { NotFoundError: words("movedOrDeleted", { file: file.name }), NotReadableError: unread, AbortError: unread });
    // Beside a later file's missions it would be about missions no longer shown.
    if (stillShown()) {
      say("notice", words("zipFailed", { reason: why, file: file.name }));
    }
  }
}

// Saves mission `index` of `shown` ({ file, missions }) on its own.
export async function saveMission(shown, index) {
  const { file, missions } = shown;
  if (await stillReadable(file)) {
    saveBlob(file.slice(missions.start(index), missions.end(index), "application/octet-stream"), missions.name(index));
  }
}
