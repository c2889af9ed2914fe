// One mission into the folder the player chose, under a temporary name until it is complete, so that no tab closed mid-way leaves it half-written.
import { missionNumber } from "./words.js";

// ".almap01.alm.part" for "almap01.alm": the name the console tool writes a mission under until
// it is complete, and one its run sweeps out of MISSIONS. Whatever a tab closed, a browser
// crash or a power cut leaves of a mission written here is a file of such a name, which the
// tool's next run removes; asking for a file by its own name would make it at once, empty.
export const temporaryName = (name) => `.${name}.part`;

// Whether `entry` is temporaryName() of a name the numbering makes: ".almap07.alm.part" and
// ".almap123.alm.part", but not ".almap7.alm.part" or Chromium's ".almap07.alm.part.crswap".
export const isTemporaryName = (entry) => /^\..*\.part$/.test(entry) && missionNumber(entry.slice(1, -".part".length)) !== 0n;

// The file a console run holds in MISSIONS while it writes there (and a killed run may leave).
const CONSOLE_LOCK = ".tavrelin.lock";

// Removes the files `stale` (temporary names in `out` before a write) that a tab closed or a
// browser crash during an earlier write left: called once the write's own missions are in
// place, so that it makes no temporary after them for a console run to rename into place. Not
// while a console run's lock is there: that run's own temporaries stand at such names, and it
// sweeps away the stale ones itself. Gives the names it removed.
export async function removeStale(out, stale) {
  const locked = await out.getFileHandle(CONSOLE_LOCK).then(
    () => true,
    (error) => error?.name !== "NotFoundError",
  );
  if (locked || stale.length === 0) {
    return new Set();
  }
  const removed = await Promise.all(stale.map(async (name) => ((await removeMade(out, name)) ? [name] : [])));
  return new Set(removed.flat());
}

// Whether a folder stands at `name` in `out`: what a write onto that name fails on.
const folderAt = (out, name) =>
  out.getDirectoryHandle(name).then(
    () => true,
    () => false,
  );

// Whether a mission written may be put in place with move(). Chromium 156 has it, and it
// replaces a file of the new name (tried in the origin's own folder, the one a test can
// reach); older versions lack it on the files of a chosen folder. Set to false the first time
// a handle has no move() or refuses it as not supported; the missions after it are written
// into their own names.
let movable = true;

// Writes `bytes` into `handle` as a whole: a writable goes to its file only at close(), so
// until then the file keeps what it held. A stop is heeded up to the close.
async function writeWhole(handle, bytes, stopped) {
  const writable = await handle.createWritable();
  try {
    await writable.write(bytes);
    if (stopped()) {
      throw new DOMException("the write was stopped", "AbortError");
    }
  } catch (error) {
    await writable.abort().catch(() => {});
    throw error;
  }
  await writable.close();
}

// Removes the file `name` from `out`: false if it is still there.
async function removeMade(out, name) {
  try {
    await out.removeEntry(name);
    return true;
  } catch (removal) {
    // A file that was never made is as good as one removed.
    if (removal?.name === "NotFoundError") {
      return true;
    }
    console.warn(String(removal));
    return false;
  }
}

// Mission `mission` ({ name, start, end }) of `file` into the folder `out`. It is written under
// temporaryName() and then moved onto its own name, which replaces a file of that name only
// then; a stop is heeded up to the move. Where the engine has no move(), the mission is written
// into its own name, which getFileHandle() makes at once, empty, if it was not there (`isNew`):
// a write that fails or is stopped then removes it. Gives null once the mission is in place, or
// { error, left, folder }: `left` the name of a file this write made and could not remove, or
// null; `folder` whether a folder stands at the mission's name, which engines give errors of
// several names for.
export async function writeMission(out, file, mission, isNew, stopped) {
  const fault = await written(out, file, mission, isNew, stopped);
  return fault && { ...fault, folder: !stopped() && (await folderAt(out, mission.name)) };
}

async function written(out, file, mission, isNew, stopped) {
  const bytes = file.slice(mission.start, mission.end);
  if (movable) {
    const temporary = temporaryName(mission.name);
    try {
      const handle = await out.getFileHandle(temporary, { create: true });
      await writeWhole(handle, bytes, stopped);
      if (stopped()) {
        throw new DOMException("the write was stopped", "AbortError");
      }
      if (typeof handle.move !== "function") {
        throw new DOMException("no move()", "NotSupportedError");
      }
      await handle.move(mission.name);
      return null;
    } catch (error) {
      const left = (await removeMade(out, temporary)) ? null : temporary;
      if (error?.name !== "NotSupportedError" || left) {
        return { error, left };
      }
      movable = false;
    }
  }
  try {
    await writeWhole(await out.getFileHandle(mission.name, { create: true }), bytes, stopped);
    return null;
  } catch (error) {
    const left = isNew && !(await removeMade(out, mission.name)) ? mission.name : null;
    return { error, left };
  }
}
