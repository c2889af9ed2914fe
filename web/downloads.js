// The downloads: MISSIONS.zip of a split's missions, or one mission on its own.
/* global tavrelinZip */
import { say } from "./view.js";
import { MISSIONS } from "./words.js";

// MISSIONS.zip is built when Download is clicked, in a worker where the browser allows one:
// in Chromium every slice of a file costs a trip to the browser process (about 0.2 ms), which
// on thousands of missions would hold up the page. It is not built ahead: a Blob of a part
// per header and per mission cost Chromium about 1 KB a mission for as long as it lived
// (50 MiB for 50,000), where the page's own missions cost a few dozen bytes each.
let zipWorker = null;
let zips = 0;

// Starts the worker, once the page can split, so that it is ready by the first Download.
export function startZipWorker() {
  zipWorker = zipWorkerState();
}

function zipWorkerState() {
  const script = `${document.querySelector("#zip-source").textContent}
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

// The ZIP of `missions` (a Missions) of `file`, dated `when`, from the worker or, where there
// is none, from the page.
function zipOf(file, missions, when) {
  const entries = Array.from({ length: missions.count }, (_, index) => {
    const mission = missions.at(index);
    return { ...mission, name: `${MISSIONS}/${mission.name}` };
  });
  const here = () => new Blob(tavrelinZip.parts(file, entries, new Date(when)), { type: "application/zip" });
  if (!zipWorker?.ready) {
    return Promise.resolve().then(here);
  }
  const id = ++zips;
  const zip = new Promise((resolve, reject) => zipWorker.waiting.set(id, { resolve, reject }));
  zipWorker.worker.postMessage({ id, file, entries, when });
  return zip.catch(here);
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

// Whether the file can still be read as it was split. A browser that notices a change on
// disk (Chromium, by the file's time) refuses to read it; the player is told in words.
async function stillReadable(file) {
  try {
    await file.slice(0, 1).arrayBuffer();
    return true;
  } catch (error) {
    console.warn(String(error));
    say("notice", `${file.name} changed since it was split; choose it again.`);
    return false;
  }
}

// Saves the ZIP of `shown`, the split shown when Download was clicked ({ file, missions,
// when }, `when` the time its entries are dated), whatever is split after; stillShown() says
// whether it is shown yet.
export async function saveZip(shown, stillShown) {
  const { file, missions, when } = shown;
  if (!(await stillReadable(file))) {
    return;
  }
  try {
    saveBlob(await zipOf(file, missions, when), `${MISSIONS}.zip`);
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
    say("notice", `${MISSIONS}.zip could not be made (${error.name ?? error}); choose ${file.name} again.`);
  }
}

// Saves mission `index` of `shown` ({ file, missions }) on its own.
export async function saveMission(shown, index) {
  const { file, missions } = shown;
  if (await stillReadable(file)) {
    saveBlob(file.slice(missions.start(index), missions.end(index), "application/octet-stream"), missions.name(index));
  }
}
