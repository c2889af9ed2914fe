// The list of missions: a row for each of the first LISTED, its name a button that saves that mission, and a line for the rest.
import { number, onLanguage, words } from "./words.js";

const table = document.querySelector("#missions");
const list = document.querySelector("#missions tbody");
const help = document.querySelector("#missions-help");
const more = document.querySelector("#missions-more");

// The list holds at most this many rows, whatever the count, so that what it costs is
// bounded: a row cost Chromium 12 to 18 KB (50,000 took 900 MiB and 8 s to lay out; 1,000
// were 12 MiB of the 32 MiB that 50,000 missions may add to a split). A line after them says
// how many more there are, all in MISSIONS.zip.
const LISTED = 500;

// The first rows go in at once and the rest a batch at a time after, so that laying out
// thousands of rows (0.06 to 0.25 s for 2,000 in each engine) does not hold up the end of
// the split.
const FIRST_ROWS = 100;
const ROWS_PER_BATCH = 500;
// The list being laid out; a newer one stops the batches of those before.
let listing = 0;
// The missions listed.
let shown = null;

// The line after the rows, for a list of more than LISTED.
function sayMore() {
  const rest = shown.count - Math.min(shown.count, LISTED);
  more.textContent = rest > 0 ? words("listedOf", { listed: LISTED, count: shown.count }) : "";
  more.hidden = rest === 0;
}

// In another language the sizes are written as it writes them.
onLanguage(() => {
  if (shown) {
    for (const button of list.querySelectorAll("button.mission")) {
      button.parentElement.nextElementSibling.textContent = number(shown.size(Number(button.dataset.index)));
    }
    sayMore();
  }
});

// Lists `missions` (see missions.js) in place of the rows before. The promise gives true once
// every row is in, false if a later list replaced it.
export function listMissions(missions) {
  const listed = Math.min(missions.count, LISTED);
  const rowsOf = (from, to) => {
    const rows = document.createDocumentFragment();
    for (let index = from; index < Math.min(to, listed); index++) {
      const row = document.createElement("tr");
      const name = document.createElement("td");
      const save = document.createElement("button");
      save.type = "button";
      save.className = "mission";
      save.dataset.index = String(index);
      save.textContent = missions.name(index);
      name.append(save);
      const size = document.createElement("td");
      size.textContent = number(missions.size(index));
      row.append(name, size);
      rows.append(row);
    }
    return rows;
  };
  const generation = ++listing;
  shown = missions;
  list.replaceChildren(rowsOf(0, FIRST_ROWS));
  table.hidden = help.hidden = missions.count === 0;
  const rest = missions.count - listed;
  sayMore();
  return new Promise((resolve) => {
    const batch = (from) => {
      if (generation !== listing || from >= listed) {
        resolve(generation === listing);
        return;
      }
      list.append(rowsOf(from, from + ROWS_PER_BATCH));
      setTimeout(() => batch(from + ROWS_PER_BATCH));
    };
    setTimeout(() => batch(FIRST_ROWS));
  });
}

// A mission's name, clicked, goes to `save` with the mission's index.
export function onMissionChosen(save) {
  list.addEventListener("click", (event) => {
    const button = event.target.closest("button.mission");
    if (button) {
      save(Number(button.dataset.index));
    }
  });
}
