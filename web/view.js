// What the page shows outside the list of missions: the language, the chooser, the console box, the status lines, the progress bar, the actions and the folder write's question.
import { language, languages, onLanguage, pickLanguage, setLanguage, words } from "./words.js";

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

// What each element was last given to say (a phrase of words.js, or a name), said again in
// another language when the player changes it.
const said = new Map();

function show(element, text) {
  put(element, text);
  element.hidden = text === "";
}

function put(element, text) {
  element.textContent = text;
  if (text === "") {
    said.delete(element);
  } else {
    said.set(element, text);
  }
}

// A sentence of tavrelin.html, whose "<code>" marks a name.
function fill(element, text) {
  element.replaceChildren(
    ...String(text)
      .split(/<code>(.*?)<\/code>/)
      .map((part, index) => {
        if (index % 2 === 0) {
          return part;
        }
        const code = document.createElement("code");
        code.textContent = part;
        return code;
      }),
  );
}

// The page's language: the one the player chose here before, where the engine keeps it for a
// page opened from disk (see docs/web.md), else the browser's first that the page speaks.
const languageChooser = $("#language");
const CHOSEN = "tavrelin-language";
function chosenBefore() {
  try {
    return localStorage.getItem(CHOSEN);
  } catch {
    return null;
  }
}
onLanguage((lang) => {
  document.documentElement.lang = lang;
  languageChooser.value = lang;
  for (const element of document.querySelectorAll("[data-words]")) {
    fill(element, words(element.dataset.words));
  }
  for (const element of document.querySelectorAll("[data-words-label]")) {
    element.setAttribute("aria-label", words(element.dataset.wordsLabel));
  }
  for (const [element, text] of said) {
    element.textContent = text;
  }
});
languageChooser.addEventListener("change", () => {
  setLanguage(languageChooser.value);
  try {
    localStorage.setItem(CHOSEN, language());
  } catch {
    // Not kept: the next visit takes the browser's language again.
  }
});
const before = chosenBefore();
setLanguage(Object.hasOwn(languages, before ?? "") ? before : pickLanguage(navigator.languages ?? [navigator.language]));

// Puts `text` on the status line `line` (a key of `lines`); "" takes the line away.
export function say(line, text) {
  show(lines[line], text);
}

// What the file holds before its first mission, for the player who opens the detail; ""
// takes the detail away.
const beforeFirst = $("#before-first");
export function sayBeforeFirst(text) {
  put($("#before-first-text"), text);
  beforeFirst.hidden = text === "";
  beforeFirst.open = false;
}

// The file being split or shown, with its size.
export function source(text) {
  put(sourceLine, text);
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

// What the page is doing, from which alone the chooser and the saves are drawn: the work that
// has the controls ("split", "folder", "unusable" for a browser that cannot split, or ""),
// whether MISSIONS.zip is being made, and whether the split shown has missions to save. A
// file may be chosen during a split (it replaces it) but not during a folder write; Download
// waits during a folder write, and the folder write while a ZIP is made, since both end by
// saying what became of them on the same status line.
const doing = { work: "", zipping: false, missions: false };

function drawControls() {
  chooser.disabled = doing.work === "folder" || doing.work === "unusable";
  download.disabled = doing.work !== "" || !doing.missions;
  saveFolder.disabled = download.disabled || doing.zipping;
}

// The button that had the focus when a split or a folder write took the controls away, given
// back once they are the player's again: WebKit lets go of the focus of a button it disables,
// and the folder write's own controls go away when it ends.
let focusBack = null;

// A split has begun: its actions are gone until it ends; the chooser stays, for a file that
// replaces this one. A ZIP still being made for the split before says nothing once this one
// is shown, so the folder write no longer waits for it.
export function splitStarted() {
  if (document.activeElement === download || document.activeElement === saveFolder) {
    focusBack = document.activeElement;
  }
  doing.work = "split";
  doing.zipping = false;
  drawControls();
  actions.hidden = true;
}

// A folder write has begun: nothing else can be started meanwhile.
export function writeStarted() {
  doing.work = "folder";
  drawControls();
}

// MISSIONS.zip of the split shown is being made, or has been.
export function zipStarted() {
  doing.zipping = true;
  drawControls();
}
export function zipEnded() {
  doing.zipping = false;
  drawControls();
}

// The work has ended: the controls are the player's again, the saves only if there are
// missions to save, and a refusal's reason is gone.
export function controlsFree(missions) {
  doing.work = "";
  doing.missions = missions;
  drawControls();
  say("refusal", "");
  const lost = !document.activeElement || document.activeElement === document.body;
  if (focusBack && lost && !focusBack.disabled) {
    focusBack.focus({ preventScroll: true });
  }
  focusBack = null;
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

// The folder write's question and its Stop button.
const stopWrite = $("#stop-write");
const folderQuestion = $("#folder-question");
const folderFound = $("#folder-found");
const folderYes = $("#folder-yes");
const folderNo = $("#folder-no");
const ownControls = () => [stopWrite, folderYes, folderNo].includes(document.activeElement);

// The player's answer to whether to write into a folder the page has doubts about, told what
// it found there (`found`) and asked with `yes`: true to write.
export function askFolder(found, yes) {
  show(folderFound, found);
  put(folderYes, yes);
  folderQuestion.hidden = false;
  folderYes.focus();
  return new Promise((resolve) => {
    const answer = (write) => () => {
      folderQuestion.hidden = true;
      folderYes.onclick = folderNo.onclick = null;
      resolve(write);
    };
    folderYes.onclick = answer(true);
    folderNo.onclick = answer(false);
  });
}

// The folder write has begun writing: Stop is offered, and calls `stop` once pressed.
export function writing(stop) {
  const answered = ownControls();
  stopWrite.hidden = false;
  stopWrite.disabled = false;
  if (answered) {
    stopWrite.focus();
  }
  stopWrite.onclick = () => {
    // Disabled once pressed, it loses the focus to the page.
    if (document.activeElement === stopWrite) {
      focusBack = saveFolder;
    }
    stopWrite.disabled = true;
    stop();
  };
}

// The folder write has ended: its own controls go, and the focus they had goes to its button
// once the controls are free.
export function writeEnded() {
  if (ownControls()) {
    focusBack = saveFolder;
  }
  stopWrite.hidden = folderQuestion.hidden = true;
  stopWrite.onclick = null;
}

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
  doing.work = "unusable";
  drawControls();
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
