// The page's words for numbers and names, as the player reads them.

// One formatter for every number: making one per row costs tens of milliseconds on a long list.
export const numbers = new Intl.NumberFormat("en-US");
export const count = (n, one, many) => `${numbers.format(n)} ${n === 1 ? one : many}`;

// Names in either case of the ASCII letters, as the game's file system takes them.
const lower = (name) => name.replace(/[A-Z]/g, (letter) => letter.toLowerCase());
export const sameName = (a, b) => lower(a) === lower(b);

// Whether `name` is the game's resource file: scenario.res in any case, or a browser's
// numbered copy of it from a second download ("scenario (1).res" in Chromium, "scenario(1).res"
// in Firefox, "scenario-1.res" or "scenario 2.res" elsewhere).
export const isScenario = (name) => /^scenario(?: ?\(\d+\)|[- ]\d+)?\.res$/.test(lower(name));

// The folder the game looks for its missions in, beside scenario.res; the ZIP holds it too.
export const MISSIONS = "MISSIONS";

// "almap07.alm" for 7n, as the console tool numbers its missions.
const missionName = (number) => `almap${String(number).padStart(2, "0")}.alm`;

// The number, as a BigInt, of a name the console tool's numbering makes ("almap07.alm",
// "almap123.alm"), or 0n for any other ("almap7.alm", "almap00.alm", "almap007.alm", a number
// past 64 bits), as the tool tells its own missions from other files.
export function missionNumber(name) {
  const digits = /^almap(\d{2,})\.alm$/.exec(name)?.[1];
  if (!digits || (digits.length > 2 && digits[0] === "0")) {
    return 0n;
  }
  const number = BigInt(digits);
  return number < 1n << 64n ? number : 0n;
}

// "almap25.alm to almap130.alm", "almap03.alm to almap05.alm, almap07.alm and almap100.alm":
// the runs of consecutive numbers in `numbers` (sorted BigInts, not empty) as long as they fit
// the console tool's line (80 columns less "tavrelin: " and one), else the first and the last
// name "with gaps": what the tool's line after Done! says of them.
const NAMES_ROOM = 69;
function missionRuns(numbers) {
  const runs = [];
  let length = 0;
  let next = 0;
  while (next < numbers.length && length <= NAMES_ROOM) {
    let last = next;
    while (last + 1 < numbers.length && numbers[last + 1] === numbers[last] + 1n) {
      last += 1;
    }
    runs.push(last === next ? missionName(numbers[next]) : `${missionName(numbers[next])} to ${missionName(numbers[last])}`);
    length += runs.at(-1).length + " and ".length;
    next = last + 1;
  }
  const names = runs.length === 1 ? runs[0] : `${runs.slice(0, -1).join(", ")} and ${runs.at(-1)}`;
  return next < numbers.length || names.length > NAMES_ROOM
    ? `${missionName(numbers[0])} to ${missionName(numbers.at(-1))} with gaps`
    : names;
}

// What a whole folder write says: how many missions went where, and, as the console tool says
// after Done!, the mission files there past the last one written (`others`, sorted BigInts),
// which were kept.
export function writtenTo(written, where, others, input) {
  const sentence = `${count(written, "mission was", "missions were")} written to ${where}`;
  if (others.length === 0) {
    return `${sentence}.`;
  }
  return `${sentence}, which keeps ${count(others.length, "mission", "missions")} not from this ${input}: ${missionRuns(others)}.`;
}

// A folder write that failed on a mission because a folder stands at its name: the reason,
// and what the player does about it, after what became of the others.
export const FOLDER_AT_MISSION = "a folder stands at that name, not a mission file";
export const FOLDER_AT_MISSION_FIX = "Move that folder away or rename it, and write again.";

// What went wrong, in a player's words, from the name of the error the browser gave.
const reasons = {
  QuotaExceededError: "the disk is full",
  NotAllowedError: "the browser did not allow it",
  SecurityError: "the browser did not allow it",
  NotFoundError: "the folder or a file in it was moved or deleted meanwhile",
  NoModificationAllowedError: "a file there is read-only or in use",
  InvalidModificationError: "a file there changed while it was written",
  InvalidStateError: "a file there changed while it was written",
  TypeMismatchError: "a folder is where a mission file goes",
  NotReadableError: "the chosen file could not be read again",
};
// `own` words go before these, for errors that mean something else where they are met.
export const reason = (error, own = {}) => own[error?.name] ?? reasons[error?.name] ?? `the browser said ${error?.name ?? error}`;
