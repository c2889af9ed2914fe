// Tavrelin's page: hands the chosen file to the splitter a piece at a time and offers its missions.
/* global tavrelinZip */

// The file is read in slices of 8 MiB, four at a time: in every engine that delivers a local
// file's bytes fastest, and reads made one at a time are several times slower. Each block goes,
// its buffer transferred, to a worker that splits it and then to one that computes its CRC-32s,
// so that reading, splitting and summing overlap; the page holds at most four blocks read and
// not yet summed beside the four being read, 64 MiB.
const READ_SIZE = 8 << 20;
// The file's last 8 MiB are read in slices of 1 MiB, so that what is left to split and sum
// once the last bytes are in is small.
const LAST_READ_SIZE = 1 << 20;
const IN_FLIGHT = 4;
const AHEAD = 4;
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

const workers = await startSplitter();
if (workers) {
  start(workers);
}

function start({ splitter, crcWorkers }) {
  // What the workers say goes to the split that waits on them; the run's text goes on screen
  // whenever it comes, a failed folder write's included.
  let listener = () => {};
  splitter.onmessage = ({ data }) => {
    if (data.text) {
      consoleText.textContent += data.text;
    }
    listener(data);
  };
  let crcListener = () => {};
  for (const worker of crcWorkers) {
    worker.onmessage = ({ data }) => crcListener(data);
    worker.onerror = (event) => {
      console.warn(event.message);
      crcListener({ failed: true });
    };
  }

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

  // The bytes of `file` in order: next() gives the next block as an ArrayBuffer, or null at
  // the end, and rejects if the file cannot be read on. A block shorter than asked (the file
  // shrank after it was chosen) is given, and the read after it fails.
  function openReader(file) {
    const reads = [];
    let at = 0;
    let cut = false;
    const readMore = () => {
      while (reads.length < IN_FLIGHT && at < file.size) {
        const size = Math.min(file.size - at > READ_SIZE ? READ_SIZE : LAST_READ_SIZE, file.size - at);
        const read = file.slice(at, at + size).arrayBuffer();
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
        const bytes = await read;
        cut = bytes.byteLength !== size;
        readMore();
        return bytes;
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
  // end, { done, headerSize, missions: [{ name, start, end, crc }] }, once every CRC is in.
  function splitInWorkers(file, started) {
    return new Promise((resolve) => {
      let sent = 0;
      // Blocks handed to a CRC worker, and those whose CRCs are in.
      let toSum = 0;
      let summed = 0;
      let failed = false;
      let crcFailed = false;
      let ended = null;
      const runs = new Map();
      let wake = () => {};
      const settle = () => {
        if (!ended || (summed < toSum && !crcFailed)) {
          return;
        }
        listener = crcListener = () => {};
        if (crcFailed) {
          // Without their CRCs the missions cannot be zipped: the run says it could not keep them.
          splitter.postMessage({ destinationFailed: true });
          resolve({ ...ended, done: false, missions: [] });
        } else {
          resolve({ ...ended, missions: withCrcs(ended.missions, runs) });
        }
      };
      listener = (data) => {
        failed ||= Boolean(data.failed);
        if (data.block) {
          crcWorkers[toSum % crcWorkers.length].postMessage({ block: data.block }, [data.block.bytes]);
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
      };
      crcListener = (data) => {
        crcFailed ||= Boolean(data.failed);
        if (data.segments) {
          summed += 1;
          for (const run of data.segments) {
            runs.set(run.at, run);
          }
        }
        settle();
        wake();
      };
      splitter.postMessage({ start: true });
      (async () => {
        const reader = openReader(file);
        for (;;) {
          // The blocks read and not yet summed are all the page holds of the file.
          while (!failed && !crcFailed && sent - summed >= AHEAD) {
            await new Promise((resolve) => (wake = resolve));
          }
          if (failed || crcFailed) {
            break;
          }
          let bytes;
          try {
            bytes = await reader.next();
          } catch (error) {
            console.warn(String(error));
            splitter.postMessage({ inputFailed: true });
            return;
          }
          if (bytes === null) {
            break;
          }
          splitter.postMessage({ bytes }, [bytes]);
          sent += 1;
        }
        splitter.postMessage({ finish: true });
      })();
    });
  }

  // Runs the console tool's run on `file`: the same banner, messages and missions.
  async function split(file) {
    busy = "split";
    shown = null;
    listMissions([]);
    download.disabled = saveFolder.disabled = true;
    actions.hidden = true;
    show(verdict, "");
    show(header, "");
    show(notice, "");
    source.textContent = `${file.name}, ${numbers.format(file.size)} bytes`;
    consoleText.hidden = false;
    consoleText.textContent = "";

    const started = performance.now();
    const when = Date.now();
    progress.value = 0;
    const { done, headerSize, missions } = await splitInWorkers(file, started);
    progress.hidden = true;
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

  // One mission into the folder `out`: a writable goes to its file only at close(), so the
  // file is replaced only once it is written in full.
  async function writeMission(out, file, mission) {
    const handle = await out.getFileHandle(mission.name, { create: true });
    const writable = await handle.createWritable();
    try {
      await writable.write(file.slice(mission.start, mission.end));
      await writable.close();
    } catch (error) {
      await writable.abort().catch(() => {});
      throw error;
    }
  }

  // Chromium checks the files it closes and now and then holds a close for 5 s; closes made
  // together wait together. Measured with 50 kB missions: 87 took 68 s one at a time and
  // 1.2 s all at once, 2,000 took 54 s 256 at a time and 10 s all at once. So the missions
  // are written all at once, up to this many.
  const WRITES_AT_ONCE = 2000;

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
    // The mission whose write failed first, once one has; no write starts after it.
    let failed = null;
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
      // The progress line names the first mission not yet written, and counts it after the
      // ones that are.
      const done = new Uint8Array(missions.length);
      let first = 0;
      const sayProgress = () => {
        while (done[first]) {
          first += 1;
        }
        const of = `${numbers.format(written + 1)} of ${numbers.format(missions.length)}`;
        show(notice, `Writing ${missions[first].name}, ${of}…`);
      };
      sayProgress();
      let next = 0;
      const writer = async () => {
        while (!failed && next < missions.length) {
          const index = next++;
          try {
            await writeMission(out, file, missions[index]);
          } catch (error) {
            failed ??= { mission: missions[index], error };
            return;
          }
          done[index] = 1;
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
      show(notice, `${count(written, "mission", "missions")} written to ${where}.`);
      consoleText.textContent += `Written to ${where}.\n`;
    } catch (error) {
      console.warn(String(error));
      const what = failed ? `Writing ${failed.mission.name} into ${where}` : `Writing into ${where}`;
      const kept = written === 0 ? "none was written" : `${count(written, "was", "were")} written`;
      show(
        notice,
        `${what} failed (${error?.name ?? error}); of ${count(missions.length, "mission", "missions")}, ${kept}.`,
      );
      splitter.postMessage({ destinationFailed: true });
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
