// The page's words for numbers and names, as the player reads them.

// One formatter for every number: making one per row costs tens of milliseconds on a long list.
export const numbers = new Intl.NumberFormat("en-US");
export const count = (n, one, many) => `${numbers.format(n)} ${n === 1 ? one : many}`;

// Names in either case of the ASCII letters, as the game's file system takes them.
const lower = (name) => name.replace(/[A-Z]/g, (letter) => letter.toLowerCase());
export const sameName = (a, b) => lower(a) === lower(b);

// The folder the game looks for its missions in, beside scenario.res; the ZIP holds it too.
export const MISSIONS = "MISSIONS";
