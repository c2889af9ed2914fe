// The downloads: MISSIONS.zip of a split's missions, or one mission on its own.
/* global tavrelinZip */
import { say } from "./view.js";
import { MISSIONS, reason } from "./words.js";

// MISSIONS.zip is built when Download is clicked, its chunks of small missions read and copied
// (see zip.js) in workers where the browser allows them: in Chromium a worker's reads go no
// faster for being several at a time, and four workers build 200 MB in about 0.17 s where one
// took 0.4 s. What the chunks copy the browser holds only while it saves. It is not built
// ahead: even a Blob of a part per header and per mission cost Chromium about 1 KB a mission
// for as long as it lived (50 MiB for 50,000).
const ZIP_WORKERS = 4;
let zipWorkers = [];
let zips = 0;

// Starts the workers, once the page can split, so that they are ready by the first Download.
export function startZipWorkers() {
  const script = `${document.querySelector("#zip-source").textContent}
onmessage = ({ data: { id, file, chunk } }) => {
  tavrelinZip.chunkBlob(file, chunk).then(
    (zip) => postMessage({ id, zip }),
    (error) => postMessage({ id, error: error.name ?? String(error) }),
  );
};`;
  try {
    const url = URL.createObjectURL(new Blob([script], { type: "text/javascript" }));
    zipWorkers = Array.from({ length: ZIP_WORKERS }, () => {
      const worker = new Worker(url);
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

// The ZIP of `missions` (a Missions) of `file`, dated `when`, built in the workers or, where
// there are none or they may not read the file (WebKit's may not read a file chosen in a page
// opened from disk), in the page.
function zipOf(file, missions, when) {
  const entries = tavrelinZip.inFolder(missions.list, MISSIONS);
  const build = (chunk) => chunkInWorker(file, chunk);
  return tavrelinZip
    .blob(file, entries, new Date(when), { build })
    .catch(() => tavrelinZip.blob(file, entries, new Date(when)));
}

// The page lets go of what it saved a minute after handing it to the browser.
const HELD_MS = 60_000;

function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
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
      say("notice", `${file.name} changed since it was split; choose it again.`);
    }
    return false;
  }
}

// The splits whose ZIP is being made. Download clicked again meanwhile makes no second ZIP:
// each holds up to 256 MiB of copies, and the player would get MISSIONS (1).zip besides.
const making = new Set();

// Whether a ZIP is being made (the folder write waits for it).
export const makingZip = () => making.size > 0;

// The last ZIP saved ({ shown, zip }), for as long as the page holds it after its last save:
// Download clicked again for the same split saves it again, not another 256 MiB of copies
// beside it.
let lastZip = null;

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
    let zip = lastZip?.shown === shown ? lastZip.zip : null;
    if (!zip) {
      // Making it takes a second or two for a file of hundreds of MB.
      if (stillShown()) {
        say("notice", `Making ${MISSIONS}.zip…`);
      }
      zip = await zipOf(file, missions, when);
    }
    saveBlob(zip, `${MISSIONS}.zip`);
    const saved = { shown, zip };
    lastZip = saved;
    setTimeout(() => {
      if (lastZip === saved) {
        lastZip = null;
      }
    }, HELD_MS);
    // Said only beside the missions it holds: beside a later file's, the player would
    // unpack the wrong game's.
    if (stillShown()) {
      // Windows' Extract All proposes a new folder named after the ZIP, inside which the ZIP's
      // own MISSIONS would go: MISSIONS\MISSIONS\almap01.alm, where the game does not look.
      const unpack = `Unpack ${MISSIONS}.zip into the game directory itself, the folder that holds scenario.res; the ZIP brings its own ${MISSIONS} folder.`;
      say("notice", `${unpack} Where Windows' "Extract All" proposes a new ${MISSIONS} folder, choose the game directory instead.`);
    }
  } catch (error) {
    console.warn(String(error));
    // What the ZIP reads is the chosen file alone. Firefox says AbortError for a file deleted
    // since it was chosen, where Chromium and WebKit say NotFoundError.
    const unread = `${file.name} could not be read again`;
    const why = reason(error, { NotFoundError: `${file.name} was moved or deleted`, NotReadableError: unread, AbortError: unread });
    // Beside a later file's missions it would be about missions no longer shown.
    if (stillShown()) {
      say("notice", `${MISSIONS}.zip could not be made: ${why}; choose ${file.name} again.`);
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
