// The list of missions: a row for each, its name a button that saves that mission.
import { numbers } from "./words.js";

const table = document.querySelector("#missions");
const list = document.querySelector("#missions tbody");
const help = document.querySelector("#missions-help");

// The first rows go in at once and the rest a batch at a time after, so that laying out
// thousands of rows (0.06 to 0.25 s for 2,000 in each engine) does not hold up the end of
// the split.
const FIRST_ROWS = 100;
const ROWS_PER_BATCH = 500;
// The list being laid out; a newer one stops the batches of those before.
let listing = 0;

// Lists `missions` (see missions.js) in place of the rows before. The promise gives true once
// every row is in, false if a later list replaced it.
export function listMissions(missions) {
  const rowsOf = (from, to) => {
    const rows = document.createDocumentFragment();
    for (let index = from; index < Math.min(to, missions.count); index++) {
      const row = document.createElement("tr");
      const name = document.createElement("td");
      const save = document.createElement("button");
      save.type = "button";
      save.className = "mission";
      save.dataset.index = String(index);
      save.textContent = missions.name(index);
      name.append(save);
      const size = document.createElement("td");
      size.textContent = numbers.format(missions.size(index));
      row.append(name, size);
      rows.append(row);
    }
    return rows;
  };
  const generation = ++listing;
  list.replaceChildren(rowsOf(0, FIRST_ROWS));
  table.hidden = help.hidden = missions.count === 0;
  return new Promise((resolve) => {
    const more = (from) => {
      if (generation !== listing || from >= missions.count) {
        resolve(generation === listing);
        return;
      }
      list.append(rowsOf(from, from + ROWS_PER_BATCH));
      setTimeout(() => more(from + ROWS_PER_BATCH));
    };
    setTimeout(() => more(FIRST_ROWS));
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
