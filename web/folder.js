// The folder write: the missions straight into the MISSIONS folder of the game directory the player chooses, where the browser has a folder picker.
import { appendConsole, askFolder, progress, say, writeEnded, writing } from "./view.js";
import { isTemporaryName, removeStale, writeMission } from "./mission_write.js";
import { MISSIONS, missionNumber, reason, sameName, words, writtenTo, writtenToConsole } from "./words.js";

// Only Chromium-based browsers have a folder picker.
export const folderOffered = "showDirectoryPicker" in window;

// Chromium checks the files it closes and now and then holds a close for 5 s; closes made
// together wait together. Measured with 50 kB missions: 87 took 68 s one at a time and
// 1.2 s all at once, 2,000 took 54 s 256 at a time and 10 s all at once. So the missions
// are written all at once, up to this many.
const WRITES_AT_ONCE = 2000;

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
    // Counted as a person says it: "1 file", "2 folders", "1 file and 2 folders", or empty.
    const filesHeld = words("files", { count: files });
    const foldersHeld = words("folders", { count: folders });
    const held = files > 0 && folders > 0 ? words("filesAndFolders", { files: filesHeld, folders: foldersHeld }) : files > 0 ? filesHeld : foldersHeld;
    const found =
      files + folders === 0 ? words("folderEmpty", { folder: folder.name, where }) : words("folderHolds", { folder: folder.name, held, where });
    if (!(await askFolder(found, words("writeInto", { where })))) {
      return null;
    }
  }
  return { out: await folder.getDirectoryHandle(name, { create: true }), where };
}

// What `out` holds before the write, as the console tool's sweep finds it: the names of all
// its entries (a write that fails removes no file that was there, nor a folder), the numbers
// of the mission files past `last` (sorted BigInts), and the temporary names an earlier write
// left.
async function listed(out, last) {
  const names = new Set();
  const others = [];
  const stale = [];
  for await (const [name, handle] of out.entries()) {
    names.add(name);
    if (handle.kind === "file") {
      const number = missionNumber(name);
      if (number > last) {
        others.push(number);
      }
      if (isTemporaryName(name)) {
        stale.push(name);
      }
    }
  }
  others.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return { names, others, stale };
}

// Set by the Stop button: after it no write starts, and none that has not begun putting its
// mission in place goes on to it.
let stopping = false;

// The write itself, counting on the notice line what is written; gives the sentence it ended
// with, or throws what went wrong, with `state` saying how far it came.
async function write(file, missions, state) {
  let folder;
  try {
    folder = await window.showDirectoryPicker({ id: "tavrelin-game", mode: "readwrite" });
  } catch (error) {
    // A cancel and Chromium's "Don't Allow" both come as an AbortError.
    console.warn(String(error));
    return error?.name === "AbortError" ? words("noFolder") : words("folderNotOpened", { error: error?.name ?? String(error) });
  }
  state.where = folder.name;
  const chosen = await missionsFolder(folder);
  if (!chosen) {
    return words("nothingWritten");
  }
  const { out } = chosen;
  state.where = chosen.where;
  const before = await listed(out, BigInt(missions.count));
  progress(0);
  const sayProgress = () => {
    const values = { count: missions.count, written: state.written };
    say("notice", stopping ? words("stopping", values) : words("writing", values));
  };
  sayProgress();
  writing(() => {
    stopping = true;
    sayProgress();
  });
  let next = 0;
  const writer = async () => {
    while (!state.failed && !stopping && next < missions.count) {
      const mission = missions.at(next++);
      const fault = await writeMission(out, file, mission, !before.names.has(mission.name), () => stopping);
      if (fault) {
        if (fault.left) {
          state.left.push(fault.left);
        }
        if (!stopping) {
          state.failed ??= { mission, error: fault.error, folder: fault.folder };
        }
        return;
      }
      state.written += 1;
      progress(state.written / missions.count);
      if (!state.failed && state.written < missions.count) {
        sayProgress();
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(WRITES_AT_ONCE, missions.count) }, writer));
  // What a tab closed during an earlier write left, however long a file that write was of.
  const removed = await removeStale(out, before.stale);
  state.left = state.left.filter((name) => !removed.has(name));
  if (state.failed) {
    throw state.failed.error;
  }
  const { written, where } = state;
  if (written < missions.count) {
    const ofTotal = words("ofMissions", { count: missions.count });
    const rest = words("othersLeft", { count: missions.count - written });
    return words("writeStopped", { count: written, ofTotal, where, rest });
  }
  appendConsole(writtenToConsole(where));
  return writtenTo(written, where, before.others, file.name);
}

// The console tool's way, where the browser allows it: the missions (a Missions) of `file` in
// the MISSIONS folder of the game directory the player chooses, each file the one that was
// there or a mission written in full. Gives { sentence, failed }: the sentence it ended with,
// on the notice line, and whether it failed, for the run to say so.
export async function writeFolder(file, missions) {
  stopping = false;
  say("notice", "");
  // The mission whose write failed first, once one has (no write starts after it), and the
  // files this write made and could not remove after their writes failed or were stopped.
  const state = { written: 0, where: words("theFolder"), failed: null, left: [] };
  let sentence;
  let failed = false;
  try {
    sentence = await write(file, missions, state);
  } catch (error) {
    console.warn(String(error));
    const { written, where } = state;
    const folder = state.failed?.folder;
    const why = folder ? words("folderAtMission") : reason(error);
    if (!state.failed) {
      sentence = words("writeFailed", { where, reason: why });
    } else if (written === 0) {
      sentence = words("missionFailedNothing", { mission: state.failed.mission.name, where, reason: why });
    } else {
      const ofTotal = words("ofMissions", { count: missions.count });
      const rest = words("othersLeftUnsaid", { count: missions.count - written });
      sentence = words("missionFailed", { mission: state.failed.mission.name, where, reason: why, ofTotal, count: written, rest });
    }
    if (folder) {
      sentence = words("folderAtMissionFix", { sentence });
    }
    failed = true;
  }
  if (state.left.length > 0) {
    sentence = words("notRemoved", { sentence, files: state.left.sort().join(", "), count: state.left.length });
  }
  progress(null);
  writeEnded();
  say("notice", sentence);
  return { sentence, failed };
}
