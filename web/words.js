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
