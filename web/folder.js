// The folder write: the missions straight into the MISSIONS folder of the game directory the player chooses, where the browser has a folder picker.
import { appendConsole, askFolder, progress, say, writeEnded, writing } from "./view.js";
import { isTemporaryName, removeStale, writeMission } from "./mission_write.js";
import {
  count,
  FOLDER_AT_MISSION,
  FOLDER_AT_MISSION_FIX,
  MISSIONS,
  missionNumber,
  numbers,
  reason,
  sameName,
  writtenTo,
} from "./words.js";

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
    const held = [
      ...(files > 0 ? [count(files, "file", "files")] : []),
      ...(folders > 0 ? [count(folders, "folder", "folders")] : []),
    ];
    const holds = held.length === 0 ? "is empty" : `holds ${held.join(" and ")} but no scenario.res`;
    const found = `${folder.name} ${holds}, so it is probably not the game directory.`;
    if (!(await askFolder(`${found} Write the missions into ${where} all the same?`, `Write into ${where}`))) {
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
    return error?.name === "AbortError"
      ? "No folder was chosen or allowed; nothing was written."
      : `The folder could not be opened (${error?.name ?? error}); nothing was written.`;
  }
  state.where = folder.name;
  const chosen = await missionsFolder(folder);
  if (!chosen) {
    return "Nothing was written.";
  }
  const { out } = chosen;
  state.where = chosen.where;
  const before = await listed(out, BigInt(missions.count));
  progress(0);
  const sayProgress = () => {
    const what = stopping ? "Stopping" : `Writing ${count(missions.count, "mission", "missions")}`;
    say("notice", `${what}: ${numbers.format(state.written)} written…`);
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
    const were = `${numbers.format(written)} of ${count(missions.count, "mission", "missions")} ${written === 1 ? "was" : "were"}`;
    return `The write was stopped: ${were} written to ${where}; ${leftAlone(missions.count - written)}.`;
  }
  appendConsole(`Written to ${where}.\n`);
  return writtenTo(written, where, before.others, file.name);
}

// What became of the `unwritten` missions a write did not reach: "the other was left as it
// was", or "the others were left as they were"; without `verb`, "the other left as it was".
function leftAlone(unwritten, verb = true) {
  const [who, was, it] = unwritten === 1 ? ["the other", "was", "it"] : ["the others", "were", "they"];
  return `${who}${verb ? ` ${was}` : ""} left as ${it} ${was}`;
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
  const state = { written: 0, where: "the folder", failed: null, left: [] };
  let sentence;
  let failed = false;
  try {
    sentence = await write(file, missions, state);
  } catch (error) {
    console.warn(String(error));
    const { written, where } = state;
    const what = state.failed ? `Writing ${state.failed.mission.name} into ${where}` : `Writing into ${where}`;
    const of = `of ${count(missions.count, "mission", "missions")}, ${count(written, "was", "were")} written`;
    const kept = written === 0 ? "nothing was written" : `${of} and ${leftAlone(missions.count - written, false)}`;
    const folder = state.failed?.folder;
    const fix = folder ? ` ${FOLDER_AT_MISSION_FIX}` : "";
    sentence = `${what} failed: ${folder ? FOLDER_AT_MISSION : reason(error)}; ${kept}.${fix}`;
    failed = true;
  }
  if (state.left.length > 0) {
    const them = state.left.length === 1 ? "it" : "them";
    sentence = `${sentence} ${state.left.sort().join(", ")} could not be removed; delete ${them}.`;
  }
  progress(null);
  writeEnded();
  say("notice", sentence);
  return { sentence, failed };
}
