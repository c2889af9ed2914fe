// Tavrelin's page: hands the chosen file to the splitter block by block and offers its missions.
/* global createTavrelin, fflate */

// Blocks of 16 MiB: large enough that reading them costs little more than reading the file
// whole, small enough that WebAssembly's memory stays small.
const BLOCK_SIZE = 16 << 20;
const PROGRESS_DELAY_MS = 200;

const $ = (selector) => document.querySelector(selector);
const chooser = $("#scenario");
const consoleText = $("#console");
const progress = $("#progress");
const source = $("#source");
const verdict = $("#verdict");
const header = $("#header");
const list = $("#missions tbody");
const download = $("#download");
const saveFolder = $("#save-folder");

const tavrelin = await createTavrelin();
// Shows what the run has said since it was last asked; the page has no texts of its own.
const sayRun = () => say(tavrelin.UTF8ToString(tavrelin._tavrelinText()));

// The missions of the last split. Each mission's bytes are held once: as views of the blocks
// read from the file, which the missions keep alive, and as a copy only for the mark that the
// splitter writes at each mission's start.
let missions = [];
let current = null;
let busy = false;
// The block being split, and where its copy lies in WebAssembly's memory.
let block = null;
let blockAt = 0;

tavrelin.onMissionBegin = (number, name) => {
  current = { name, chunks: [], size: 0 };
  return true;
};
tavrelin.onMissionWrite = (at, size) => {
  const offset = at - blockAt;
  const bytes =
    block && offset >= 0 && offset + size <= block.length
      ? block.subarray(offset, offset + size)
      : tavrelin.HEAPU8.slice(at, at + size);
  current.chunks.push(bytes);
  current.size += size;
  return true;
};
tavrelin.onMissionCommit = () => {
  missions.push(current);
  current = null;
  return true;
};
tavrelin.onMissionDiscard = () => {
  current = null;
};

function say(text) {
  consoleText.textContent += text;
}

function show(element, text) {
  element.textContent = text;
  element.hidden = text === "";
}

function listMissions() {
  const rows = document.createDocumentFragment();
  for (const mission of missions) {
    const row = document.createElement("tr");
    for (const value of [mission.name, mission.size.toLocaleString("en-US")]) {
      const cell = document.createElement("td");
      cell.textContent = value;
      row.append(cell);
    }
    rows.append(row);
  }
  list.replaceChildren(rows);
}

// Runs the console tool's run on `file`: the same banner, messages and missions.
async function split(file) {
  if (busy) {
    return;
  }
  busy = true;
  missions = [];
  current = null;
  listMissions();
  download.disabled = saveFolder.disabled = true;
  show(verdict, "");
  show(header, "");
  show(source, `${file.name}, ${file.size.toLocaleString("en-US")} bytes`);
  consoleText.textContent = "";
  tavrelin._tavrelinStart();
  sayRun();

  const started = performance.now();
  progress.value = 0;
  let done = false;
  // A block, or null if it cannot be read; the next block is read while this one is split.
  const read = (offset) =>
    file
      .slice(offset, offset + BLOCK_SIZE)
      .arrayBuffer()
      .then(
        (bytes) => new Uint8Array(bytes),
        () => null,
      );
  try {
    let next = read(0);
    let failed = false;
    for (let offset = 0; offset < file.size && !failed; offset += BLOCK_SIZE) {
      block = await next;
      if (block === null) {
        tavrelin._tavrelinInputFailed();
        failed = true;
        break;
      }
      next = offset + BLOCK_SIZE < file.size ? read(offset + BLOCK_SIZE) : null;
      // The heap may have grown since the last block: take its view afresh.
      blockAt = tavrelin._tavrelinBuffer(block.length);
      tavrelin.HEAPU8.set(block, blockAt);
      failed = !tavrelin._tavrelinFeed(block.length);
      if (performance.now() - started > PROGRESS_DELAY_MS) {
        progress.hidden = false;
        progress.value = (offset + block.length) / file.size;
      }
    }
    done = !failed && tavrelin._tavrelinFinish() === 1;
  } catch (error) {
    // Out of memory in the page, say: the mission being cut cannot be kept.
    console.warn(String(error));
    tavrelin._tavrelinDestinationFailed();
  }
  block = null;
  const headerSize = tavrelin._tavrelinHeaderSize();
  progress.hidden = true;
  sayRun();
  listMissions();
  if (done) {
    if (missions.length === 0) {
      show(verdict, "This file holds no mission mark, so it is probably not the game's resource file.");
    } else {
      const plural = headerSize === 1 ? "byte" : "bytes";
      show(header, `${headerSize.toLocaleString("en-US")} header ${plural} came before the first mission.`);
    }
  }
  download.disabled = saveFolder.disabled = missions.length === 0;
  busy = false;
  // How many splits have ended and how long the last one took, for whoever waits on the
  // page (its tests and its benchmark).
  document.body.dataset.splitMilliseconds = String(performance.now() - started);
  document.body.dataset.splits = String(Number(document.body.dataset.splits ?? 0) + 1);
}

// MISSIONS.zip, stored without compression: the missions' own blocks go into it as they are.
function zipMissions() {
  const parts = [];
  const zip = new fflate.Zip((error, chunk) => {
    if (error) {
      throw error;
    }
    parts.push(chunk);
  });
  for (const mission of missions) {
    const entry = new fflate.ZipPassThrough(`MISSIONS/${mission.name}`);
    zip.add(entry);
    if (mission.chunks.length === 0) {
      entry.push(new Uint8Array(0), true);
    }
    mission.chunks.forEach((chunk, i) => entry.push(chunk, i === mission.chunks.length - 1));
  }
  zip.end();
  return new Blob(parts, { type: "application/zip" });
}

// Right after a large split, Chromium may fail to store a Blob of hundreds of MiB, and a
// download of it is cancelled without a word. Such a Blob cannot be read either: the ZIP is
// made again until its last byte can be read, for a minute at most.
async function readableZip() {
  for (let attempt = 1; ; attempt++) {
    const zip = zipMissions();
    try {
      await zip.slice(-1).arrayBuffer();
      return zip;
    } catch (error) {
      if (attempt === 60) {
        throw error;
      }
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }
}

async function saveZip() {
  download.disabled = true;
  const label = download.textContent;
  download.textContent = "Preparing MISSIONS.zip…";
  let zip;
  try {
    zip = await readableZip();
  } finally {
    download.textContent = label;
    download.disabled = false;
  }
  const url = URL.createObjectURL(zip);
  const link = document.createElement("a");
  link.href = url;
  link.download = "MISSIONS.zip";
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

// The console tool's way, where the browser allows it: MISSIONS/ in a folder of the
// player's choosing, each file replaced only once it is written in full.
async function writeFolder() {
  let folder;
  try {
    folder = await window.showDirectoryPicker({ id: "tavrelin-game", mode: "readwrite" });
  } catch {
    return;
  }
  try {
    const out = await folder.getDirectoryHandle("MISSIONS", { create: true });
    for (const mission of missions) {
      const file = await out.getFileHandle(mission.name, { create: true });
      const writable = await file.createWritable();
      try {
        for (const chunk of mission.chunks) {
          await writable.write(chunk);
        }
        await writable.close();
      } catch (error) {
        await writable.abort().catch(() => {});
        throw error;
      }
    }
    say(`Written to ${folder.name}/MISSIONS.\n`);
  } catch (error) {
    console.warn(String(error));
    tavrelin._tavrelinDestinationFailed();
    sayRun();
  }
}

function report(task) {
  task().catch((error) => {
    console.warn(String(error));
    tavrelin._tavrelinDestinationFailed();
    sayRun();
    busy = false;
  });
}

chooser.addEventListener("change", () => {
  const [file] = chooser.files;
  // Cleared, so that choosing the same file again splits it again.
  chooser.value = "";
  if (file) {
    report(() => split(file));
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
    report(() => split(file));
  }
});
download.addEventListener("click", () => report(saveZip));
if ("showDirectoryPicker" in window) {
  saveFolder.hidden = false;
  saveFolder.addEventListener("click", () => report(writeFolder));
}
document.body.dataset.ready = "true";
