// Tavrelin's page: takes the file the player chooses, has it split and shows its missions, and saves them as the player asks.
//
// Its parts, each with its own state: reader.js reads the file into a bounded set of buffers;
// split.js runs one split at a time in the workers; missions.js holds a split's missions;
// list.js lists them and view.js shows the rest; downloads.js saves MISSIONS.zip or one
// mission; folder.js writes them into a folder. This module decides what the page does next.
import { makingZip, saveMission, saveZip, startZipWorkers } from "./downloads.js";
import { folderOffered, writeFolder } from "./folder.js";
import { listMissions, onMissionChosen } from "./list.js";
import { noMissions } from "./missions.js";
import { startSplitter } from "./split.js";
import {
  appendConsole,
  clearConsole,
  controlsFree,
  measured,
  offerFolder,
  onDownload,
  onFiles,
  progress,
  ready,
  say,
  sayBeforeFirst,
  showActions,
  source,
  splitEnded,
  splitStarted,
  unsupported,
  writeStarted,
  zipEnded,
  zipStarted,
} from "./view.js";
import { isScenario, sameName, words } from "./words.js";

// A split shows its progress only once it has taken this long.
const PROGRESS_DELAY_MS = 200;

const splitter = await startSplitter(appendConsole);
if (splitter) {
  start(splitter);
} else {
  unsupported();
}

function start(splitter) {
  // The split whose missions are listed: { file, missions, when }, a Missions and the time
  // its ZIP's entries are dated. Actions take it when they are clicked, so a later split does not change what
  // they save.
  let shown = null;
  // What the page is doing with the splitter or a folder ("split", "folder" or ""). A file
  // chosen during a split replaces it; one chosen during a folder write waits for the write
  // to end, and is split then.
  let busy = "";
  // A file chosen during a folder write, split once the write ends.
  let waiting = null;

  // The work has ended: the controls are the player's again.
  function idle() {
    busy = "";
    controlsFree(shown !== null && shown.missions.count > 0);
  }

  // Runs the console tool's run on `file`: the same banner, messages and missions. `dropped`
  // says which file of several dropped it is, or is "".
  async function split(file, dropped) {
    busy = "split";
    shown = null;
    listMissions(noMissions);
    splitStarted();
    say("verdict", "");
    say("count", "");
    sayBeforeFirst("");
    say("notice", "");
    say("dropped", dropped);
    say("notScenario", isScenario(file.name) ? "" : words("notScenario", { file: file.name }));
    const named = words("fileAndSize", { file: file.name, count: file.size });
    source(words("splitting", { named }));
    clearConsole();

    const started = performance.now();
    const when = Date.now();
    progress(null);
    const ended = await splitter.split(file, (fed) => {
      if (performance.now() - started > PROGRESS_DELAY_MS) {
        progress(fed / file.size);
      }
    });
    if (ended.abandoned || ended.unusable) {
      // A file chosen since is being split, or none can be: nothing of this one is shown.
      return;
    }
    progress(null);
    source(named);
    if (ended.error) {
      // None of its missions kept, and the page takes the next file with a fresh split worker.
      if (ended.usable) {
        const error = ended.error.words ?? ended.error.message ?? String(ended.error);
        say("verdict", words("splitFailed", { file: file.name, error }));
        idle();
      } else {
        unsupported();
        busy = "";
      }
      splitEnded();
      return;
    }
    const { done, headerSize, missions } = ended;
    shown = { file, missions, when, failureSaid: false };
    const listed = listMissions(missions);
    if (done) {
      if (missions.count === 0) {
        say("verdict", words("noMissionMark"));
      } else {
        say("count", words("missionsFound", { count: missions.count }));
        // The bytes before the first mission are the file's own, in no mission: a detail for
        // whoever wonders about them, not a line every player reads.
        const bytes = { file: file.name, count: headerSize };
        const detail = missions.count === 1 ? words("beforeOnlyMission", bytes) : words("beforeFirstMission", bytes);
        sayBeforeFirst(headerSize === 0 ? "" : detail);
      }
    }
    showActions(missions.count > 0);
    idle();
    measured("splitMilliseconds", performance.now() - started);
    if (!(await listed)) {
      return;
    }
    measured("listMilliseconds", performance.now() - started);
    splitEnded();
  }

  async function saveToFolder() {
    if (busy || !shown) {
      return;
    }
    const written = shown;
    const { file, missions } = written;
    busy = "folder";
    writeStarted();
    const { sentence, failed } = await writeFolder(file, missions);
    // The run says it too, once however many of its writes fail, unless a file chosen
    // meanwhile is about to take the console.
    if (failed && !waiting && !written.failureSaid) {
      written.failureSaid = true;
      splitter.destinationFailed();
    }
    idle();
    // The file chosen meanwhile is split now, and what became of the write stays in view.
    if (waiting) {
      const next = waiting;
      waiting = null;
      take(next.files);
      say("notice", words("beforeThisFile", { sentence }));
    }
  }

  // Takes the files chosen or dropped: the one named scenario.res (or, failing that, a
  // browser's copy of it, or the first), said which when there were several.
  function take(files) {
    const file = files.find((one) => sameName(one.name, "scenario.res")) ?? files.find((one) => isScenario(one.name)) ?? files[0];
    const dropped = files.length > 1 ? words("dropped", { count: files.length, file: file.name }) : "";
    if (busy === "folder") {
      waiting = { files };
      say("refusal", words("waitsForWrite", { file: file.name }));
    } else {
      split(file, dropped).catch((error) => {
        console.warn(String(error));
        idle();
      });
    }
  }

  startZipWorkers();
  onFiles(take);
  onDownload(() => {
    const clicked = shown;
    zipStarted();
    saveZip(clicked, () => shown === clicked)
      .catch((error) => console.warn(String(error)))
      .finally(() => {
        // A click during a ZIP's making makes none of its own: the ZIPs being made are
        // downloads.js' to count. A split begun meanwhile has the controls, and gives them
        // back when it ends.
        if (!makingZip() && !busy && shown?.missions.count > 0) {
          zipEnded();
        }
      });
  });
  onMissionChosen((index) => {
    if (shown && busy !== "folder") {
      saveMission(shown, index).catch((error) => console.warn(String(error)));
    }
  });
  if (folderOffered) {
    offerFolder(() => saveToFolder().catch((error) => console.warn(String(error))));
  }
  ready();
}
