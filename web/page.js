// Tavrelin's page: hands the chosen file to the splitter a piece at a time and offers its missions.
/* global createTavrelin, tavrelinZip */

// The file is read as a stream, which the browser fills while the page splits what it has,
// into one buffer of 4 MiB used again and again where the browser can (Chromium and Firefox),
// so that no garbage piles up; with 1 MiB, Chromium's reader now and then never resolved in
// long runs of reads. Slices read four at a time arrive faster in every engine, but the split
// on the page's thread did not finish sooner for it. What the browser delivers is handed to
// the WebAssembly in pieces of at most 256 KiB, which stay in the processor's cache while the
// splitter and the CRC-32 pass over them; WebAssembly's memory holds one piece.
const READ_SIZE = 4 << 20;
const PIECE_SIZE = 256 << 10;
const PROGRESS_DELAY_MS = 200;

const $ = (selector) => document.querySelector(selector);
const chooser = $("#scenario");
const consoleText = $("#console");
const progress = $("#progress");
const source = $("#source");
const verdict = $("#verdict");
const header = $("#header");
const notice = $("#notice");
const refusal = $("#refusal");
const actions = $(".actions");
const table = $("#missions");
const list = $("#missions tbody");
const help = $("#missions-help");
const download = $("#download");
const saveFolder = $("#save-folder");

function show(element, text) {
  element.textContent = text;
  element.hidden = text === "";
}

// One formatter for every number: making one per row costs tens of milliseconds on a long list.
const numbers = new Intl.NumberFormat("en-US");
const count = (n, one, many) => `${numbers.format(n)} ${n === 1 ? one : many}`;

// Whether the page can run at all: an old browser gets a sentence instead of a silent page.
async function startWebAssembly() {
  try {
    if (typeof WebAssembly !== "object" || typeof createTavrelin !== "function") {
      throw new Error("no WebAssembly");
    }
    return await createTavrelin();
  } catch (error) {
    console.warn(String(error));
    $("#unsupported").hidden = false;
    chooser.disabled = true;
    document.body.dataset.ready = "unsupported";
    return null;
  }
}

const tavrelin = await startWebAssembly();
if (tavrelin) {
  start(tavrelin);
}

function start(tavrelin) {
  // Shows what the run has said since it was last asked; the page has no texts of its own.
  const sayRun = () => {
    consoleText.textContent += tavrelin.UTF8ToString(tavrelin._tavrelinText());
  };

  // The split whose missions are listed: { file, missions: [{ name, start, end, crc }] }.
  // Actions take it when they are clicked, so a later split does not change what they save.
  let shown = null;
  // What the page is doing with the splitter or a folder ("split", "folder" or ""); a file
  // chosen meanwhile is refused with a sentence that goes when the work ends.
  let busy = "";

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
  }

  // Each mission's place in the file, its size and its CRC-32 come from the WebAssembly.
  let collected = [];
  let pending = null;
  tavrelin.onMissionBegin = (name) => {
    pending = name;
  };
  tavrelin.onMissionCommit = (start, size, crc) => {
    collected.push({ name: pending, start, end: start + size, crc });
    pending = null;
  };
  tavrelin.onMissionDiscard = () => {
    pending = null;
  };

  // Each split's MISSIONS.zip is built as soon as the split ends, in a worker where the browser
  // allows one: in Chromium every slice of a file costs a trip to the browser process (about
  // 0.2 ms), which on thousands of missions would hold up the page. Building it while the file
  // is read would slow the reading down by as much.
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
    const entries = missions.map((mission) => ({ ...mission, name: `MISSIONS/${mission.name}` }));
    const here = () => new Blob(tavrelinZip.parts(file, entries, new Date(when)), { type: "application/zip" });
    if (!zipWorker?.ready) {
      return Promise.resolve().then(here);
    }
    const id = ++zips;
    const zip = new Promise((resolve, reject) => zipWorker.waiting.set(id, { resolve, reject }));
    zipWorker.worker.postMessage({ id, file, entries, when });
    return zip.catch(here);
  }

  function listMissions(missions) {
    const rows = document.createDocumentFragment();
    missions.forEach((mission, index) => {
      const row = document.createElement("tr");
      const name = document.createElement("td");
      const save = document.createElement("button");
      save.type = "button";
      save.className = "mission";
      save.dataset.index = String(index);
      save.textContent = mission.name;
      name.append(save);
      const size = document.createElement("td");
      size.textContent = numbers.format(mission.end - mission.start);
      row.append(name, size);
      rows.append(row);
    });
    list.replaceChildren(rows);
    table.hidden = help.hidden = missions.length === 0;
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

  // The bytes of `file` in order: next() gives the next of them, valid until it is called
  // again, or null at the end, and rejects if the file cannot be read on.
  function openReader(file) {
    const stream = file.stream();
    let byob = null;
    try {
      byob = stream.getReader({ mode: "byob" });
    } catch {
      // WebKit's Blob streams have no reader of their own buffers.
    }
    if (byob) {
      let buffer = new ArrayBuffer(READ_SIZE);
      return {
        async next() {
          const { done, value } = await byob.read(new Uint8Array(buffer));
          if (done) {
            return null;
          }
          buffer = value.buffer;
          return value;
        },
        cancel: () => byob.cancel().catch(() => {}),
      };
    }
    const reader = stream.getReader();
    return {
      next: async () => {
        const { done, value } = await reader.read();
        return done ? null : value;
      },
      cancel: () => reader.cancel().catch(() => {}),
    };
  }

  // Hands `bytes` to the WebAssembly piece by piece; false when the run has failed.
  function feed(bytes) {
    const at = tavrelin._tavrelinBuffer(PIECE_SIZE);
    for (let offset = 0; offset < bytes.length; offset += PIECE_SIZE) {
      const piece = bytes.subarray(offset, offset + PIECE_SIZE);
      // The heap may have grown since the last piece: its view is taken afresh.
      tavrelin.HEAPU8.set(piece, at);
      if (!tavrelin._tavrelinFeed(piece.length)) {
        return false;
      }
    }
    return true;
  }

  // Runs the console tool's run on `file`: the same banner, messages and missions.
  async function split(file) {
    busy = "split";
    shown = null;
    collected = [];
    pending = null;
    listMissions([]);
    download.disabled = saveFolder.disabled = true;
    actions.hidden = true;
    show(verdict, "");
    show(header, "");
    show(notice, "");
    source.textContent = `${file.name}, ${numbers.format(file.size)} bytes`;
    consoleText.hidden = false;
    consoleText.textContent = "";
    tavrelin._tavrelinStart();
    sayRun();

    const started = performance.now();
    const when = Date.now();
    progress.value = 0;
    let done = false;
    try {
      const reader = openReader(file);
      let offset = 0;
      let failed = false;
      for (;;) {
        let bytes;
        try {
          bytes = await reader.next();
        } catch {
          tavrelin._tavrelinInputFailed();
          failed = true;
          break;
        }
        if (bytes === null) {
          break;
        }
        offset += bytes.length;
        if (!feed(bytes)) {
          failed = true;
          reader.cancel();
          break;
        }
        if (performance.now() - started > PROGRESS_DELAY_MS) {
          progress.hidden = false;
          progress.value = offset / file.size;
        }
      }
      done = !failed && tavrelin._tavrelinFinish() === 1;
    } catch (error) {
      // Out of memory in the page, say: the mission being cut cannot be kept.
      console.warn(String(error));
      tavrelin._tavrelinDestinationFailed();
    }
    const headerSize = tavrelin._tavrelinHeaderSize();
    const missions = collected;
    collected = [];
    progress.hidden = true;
    sayRun();
    shown = { file, missions, zip: missions.length > 0 ? zipOf(file, missions, when) : null };
    listMissions(missions);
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
    // How many splits have ended and how long the last one took, for whoever waits on the
    // page (its tests and its benchmark).
    document.body.dataset.splitMilliseconds = String(performance.now() - started);
    document.body.dataset.splits = String(Number(document.body.dataset.splits ?? 0) + 1);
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
    const { file, zip } = shown;
    if (!(await stillReadable(file))) {
      return;
    }
    try {
      saveBlob(await zip, "MISSIONS.zip");
    } catch (error) {
      console.warn(String(error));
      show(notice, `MISSIONS.zip could not be made (${error.name ?? error}); choose ${file.name} again.`);
    }
  }

  async function saveMission(index) {
    const { file, missions } = shown;
    const mission = missions[index];
    if (await stillReadable(file)) {
      saveBlob(file.slice(mission.start, mission.end, "application/octet-stream"), mission.name);
    }
  }

  // The console tool's way, where the browser allows it: MISSIONS/ in a folder of the
  // player's choosing, each file replaced only once it is written in full. Nothing else can
  // be started meanwhile, the picker's time included.
  async function writeFolder() {
    if (busy || !shown) {
      return;
    }
    const { file, missions } = shown;
    busy = "folder";
    chooser.disabled = download.disabled = saveFolder.disabled = true;
    show(notice, "");
    let written = 0;
    let where = "the folder";
    try {
      let folder;
      try {
        folder = await window.showDirectoryPicker({ id: "tavrelin-game", mode: "readwrite" });
      } catch (error) {
        // The player's own cancel says nothing and changes nothing.
        if (error?.name !== "AbortError") {
          console.warn(String(error));
          show(notice, `The folder could not be opened (${error?.name ?? error}); nothing was written.`);
        }
        return;
      }
      where = `${folder.name}/MISSIONS`;
      const out = await folder.getDirectoryHandle("MISSIONS", { create: true });
      progress.value = 0;
      progress.hidden = false;
      for (const mission of missions) {
        show(notice, `Writing ${mission.name}, ${numbers.format(written + 1)} of ${numbers.format(missions.length)}…`);
        const handle = await out.getFileHandle(mission.name, { create: true });
        const writable = await handle.createWritable();
        try {
          await writable.write(file.slice(mission.start, mission.end));
          await writable.close();
        } catch (error) {
          await writable.abort().catch(() => {});
          throw error;
        }
        written += 1;
        progress.value = written / missions.length;
      }
      show(notice, `${count(written, "mission", "missions")} written to ${where}.`);
      consoleText.textContent += `Written to ${where}.\n`;
    } catch (error) {
      console.warn(String(error));
      const kept = written === 0 ? "none was written" : `the first ${count(written, "was", "were")} written`;
      show(
        notice,
        `Writing into ${where} failed (${error?.name ?? error}); of ${count(missions.length, "mission", "missions")}, ${kept}.`,
      );
      tavrelin._tavrelinDestinationFailed();
      sayRun();
    } finally {
      progress.hidden = true;
      idle();
    }
  }

  function take(file) {
    if (busy === "split") {
      refuse("Still splitting the first file; choose the new one again once it is done.");
    } else if (busy === "folder") {
      refuse("Still writing MISSIONS into the folder; choose the file again once that is done.");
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
