// What the page shows outside the list of missions: the chooser, the console box, the status lines, the progress bar and the actions.

const $ = (selector) => document.querySelector(selector);
const chooser = $("#scenario");
const consoleBox = $("#console");
const progressBar = $("#progress");
const sourceLine = $("#source");
const actions = $(".actions");
const download = $("#download");
const saveFolder = $("#save-folder");

// The status lines, each of its own, so that one sentence never hides another: which of the
// files dropped is split, why a file may not be the game's, the split's verdict, how many
// missions it found, what became of a save, and why the page cannot do what was asked just now.
const lines = {
  dropped: $("#dropped"),
  notScenario: $("#not-scenario"),
  verdict: $("#verdict"),
  count: $("#count"),
  notice: $("#notice"),
  refusal: $("#refusal"),
};

export function show(element, text) {
  element.textContent = text;
  element.hidden = text === "";
}

// Puts `text` on the status line `line` (a key of `lines`); "" takes the line away.
export function say(line, text) {
  show(lines[line], text);
}

// What the file holds before its first mission, for the player who opens the detail; ""
// takes the detail away.
const beforeFirst = $("#before-first");
export function sayBeforeFirst(text) {
  $("#before-first-text").textContent = text;
  beforeFirst.hidden = text === "";
  beforeFirst.open = false;
}

// The file being split or shown, with its size.
export function source(text) {
  sourceLine.textContent = text;
}

// The console box, shown and empty, for a new run's text.
export function clearConsole() {
  consoleBox.hidden = false;
  consoleBox.textContent = "";
}

export function appendConsole(text) {
  consoleBox.textContent += text;
}

// The progress bar at `fraction` of its way, or hidden for null.
export function progress(fraction) {
  progressBar.hidden = fraction === null;
  progressBar.value = fraction ?? 0;
}

// The button that had the focus when a split took the controls away. WebKit lets go of the
// focus of a button it disables, so it is given back once the controls are the player's.
let focusBeforeSplit = null;

// A split has begun: its actions are gone until it ends; the chooser stays, for a file that
// replaces this one.
export function splitStarted() {
  if (document.activeElement === download || document.activeElement === saveFolder) {
    focusBeforeSplit = document.activeElement;
  }
  download.disabled = saveFolder.disabled = true;
  actions.hidden = true;
}

// A folder write has begun: nothing else can be started meanwhile.
export function writeStarted() {
  chooser.disabled = download.disabled = saveFolder.disabled = true;
}

// MISSIONS.zip is being made, or has been: the folder write waits for it, so that the two
// saves' last sentences do not take each other's place on the status line.
export function zipStarted() {
  saveFolder.disabled = true;
}
export function zipEnded() {
  saveFolder.disabled = false;
}

// The work has ended: the controls are the player's again, the saves only if there are
// missions to save, and a refusal's reason is gone.
export function controlsFree(missions) {
  chooser.disabled = false;
  download.disabled = saveFolder.disabled = !missions;
  say("refusal", "");
  const lost = !document.activeElement || document.activeElement === document.body;
  if (focusBeforeSplit && lost && !focusBeforeSplit.disabled) {
    focusBeforeSplit.focus({ preventScroll: true });
  }
  focusBeforeSplit = null;
}

// The actions after a split. On a phone they are below the fold: with missions to save they
// are brought into view, the focus left where it is.
export function showActions(missions) {
  actions.hidden = false;
  if (missions && actions.getBoundingClientRect().bottom > window.innerHeight) {
    actions.scrollIntoView({ block: "nearest" });
  }
}

// The folder write's button, where the browser has a folder picker.
export function offerFolder(write) {
  saveFolder.hidden = false;
  saveFolder.addEventListener("click", write);
}

export const focusFolderButton = () => saveFolder.focus();

// The files chosen in the chooser (one) or dropped anywhere on the page (any number) go to
// `take`, as an array.
export function onFiles(take) {
  chooser.addEventListener("change", () => {
    const files = [...chooser.files];
    // Cleared, so that choosing the same file again splits it again.
    chooser.value = "";
    if (files.length > 0) {
      take(files);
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
    const files = [...(event.dataTransfer?.files ?? [])];
    if (files.length > 0) {
      take(files);
    }
  });
}

export const onDownload = (save) => download.addEventListener("click", save);

// An old browser, or one without WebAssembly's SIMD, gets a sentence instead of a silent page.
export function unsupported() {
  $("#unsupported").hidden = false;
  chooser.disabled = true;
  document.body.dataset.ready = "unsupported";
}

// For whoever waits on the page (its tests and its benchmark): that it is ready, how long the
// last split took to its first rows and to its whole list, and how many splits have ended.
export function ready() {
  document.body.dataset.ready = "true";
}

export function measured(what, milliseconds) {
  document.body.dataset[what] = String(milliseconds);
}

export function splitEnded() {
  document.body.dataset.splits = String(Number(document.body.dataset.splits ?? 0) + 1);
}
