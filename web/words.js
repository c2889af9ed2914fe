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
