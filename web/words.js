// The page's words: every sentence it says, in each language it speaks, and numbers and names as the player reads them.
//
// Each sentence is here once, its German, French, Spanish, Polish and Russian beside the
// English, so that none can be added without its languages (tests/words.test.mjs says which
// are missing). A sentence with a count has a form for each of Intl.PluralRules' categories
// of its language; a category without one (French and Spanish "many", for millions) takes
// "other". `{name}` is filled from the sentence's values: a number as its language writes it,
// a phrase in the same language; `{name:lower}` with its first letter made small, for a
// sentence that goes on inside another (not in German, whose nouns keep their capital). What
// the console box shows is the console tool's own English, and is not here.

// The languages the page speaks, in their own names, in the order the chooser lists them.
export const languages = { de: "Deutsch", en: "English", es: "Español", fr: "Français", pl: "Polski", ru: "Русский" };

// The first of `preferred` (language tags, as navigator.languages gives them) whose primary
// language the page speaks, or English.
export function pickLanguage(preferred) {
  for (const tag of preferred ?? []) {
    const primary = String(tag).toLowerCase().split("-")[0];
    if (Object.hasOwn(languages, primary)) {
      return primary;
    }
  }
  return "en";
}

let current = "en";
const listeners = [];

export const language = () => current;

// Makes `lang` the page's language; whatever listens redraws its words in it.
export function setLanguage(lang) {
  current = Object.hasOwn(languages, lang) ? lang : "en";
  for (const listener of listeners) {
    listener(current);
  }
}

export const onLanguage = (listener) => listeners.push(listener);

// One formatter for every number of a language, and one set of plural rules: making one per
// row costs tens of milliseconds on a long list.
const formatters = new Map();
const pluralRules = new Map();
const once = (cache, lang, make) => cache.get(lang) ?? cache.set(lang, make(lang)).get(lang);

// `n` as the page's language (or `lang`) writes it: 6,000, 6.000, 6 000, 6000.
export const number = (n, lang = current) => once(formatters, lang, (l) => new Intl.NumberFormat(l)).format(n);

// A sentence with its values, said in the page's language whenever it is made a string, so
// that what is on screen can be said again in another.
class Phrase {
  constructor(key, values) {
    this.key = key;
    this.values = values;
  }
  in(lang) {
    return render(this.key, this.values, lang);
  }
  toString() {
    return this.in(current);
  }
}

// The sentence `key` with `values`; `count` picks its form.
export function words(key, values = {}) {
  if (!Object.hasOwn(sentences, key)) {
    throw new Error(`words.js has no sentence "${key}"`);
  }
  return new Phrase(key, values);
}

// A value in `lang`: a number as it writes it, a phrase said in it; a list is joined by ", ".
const sayIn = (value, lang) => (typeof value === "number" ? number(value, lang) : value instanceof Phrase ? value.in(lang) : String(value));

// The sentence `key` in `lang`, its placeholders filled from `values`.
export function render(key, values, lang) {
  let text = sentences[key][lang];
  if (typeof text === "object") {
    text = text[once(pluralRules, lang, (l) => new Intl.PluralRules(l)).select(values.count)] ?? text.other;
  }
  return text.replace(/\{(\w+)(:lower)?\}/g, (_, name, lower) => {
    const value = values[name];
    if (value === undefined) {
      throw new Error(`the sentence "${key}" has no value for {${name}}`);
    }
    const said = Array.isArray(value) ? value.map((item) => sayIn(item, lang)).join(", ") : sayIn(value, lang);
    return lower ? said.charAt(0).toLowerCase() + said.slice(1) : said;
  });
}

// Names in either case of the ASCII letters, as the game's file system takes them.
const lower = (name) => name.replace(/[A-Z]/g, (letter) => letter.toLowerCase());
export const sameName = (a, b) => lower(a) === lower(b);

// Whether `name` is the game's resource file: scenario.res in any case, or a browser's
// numbered copy of it from a second download ("scenario (1).res" in Chromium, "scenario(1).res"
// in Firefox, "scenario-1.res" or "scenario 2.res" elsewhere).
export const isScenario = (name) => /^scenario(?: ?\(\d+\)|[- ]\d+)?\.res$/.test(lower(name));

// The folder the game looks for its missions in, beside scenario.res; the ZIP holds it too.
export const MISSIONS = "MISSIONS";

// What the console box says after a folder write: the console tool's own line, in English.
export const writtenToConsole = (where) => `Written to ${where}.\n`;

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
// name "with gaps": what the tool's line after Done! says of them. Whether they fit is
// measured in English, so that every language lists the same names.
const NAMES_ROOM = 69;
function missionRuns(numbers) {
  const english = (text) => sayIn(text, "en");
  const runs = [];
  let length = 0;
  let next = 0;
  while (next < numbers.length && length <= NAMES_ROOM) {
    let last = next;
    while (last + 1 < numbers.length && numbers[last + 1] === numbers[last] + 1n) {
      last += 1;
    }
    runs.push(last === next ? missionName(numbers[next]) : words("missionRun", { first: missionName(numbers[next]), last: missionName(numbers[last]) }));
    length += english(runs.at(-1)).length + " and ".length;
    next = last + 1;
  }
  const names = runs.length === 1 ? runs[0] : words("missionRunsAnd", { names: runs.slice(0, -1), last: runs.at(-1) });
  return next < numbers.length || english(names).length > NAMES_ROOM
    ? words("missionRunGaps", { first: missionName(numbers[0]), last: missionName(numbers.at(-1)) })
    : names;
}

// What a whole folder write says: how many missions went where, and, as the console tool says
// after Done!, the mission files there past the last one written (`others`, sorted BigInts),
// which were kept.
export function writtenTo(written, where, others, input) {
  if (others.length === 0) {
    return words("written", { count: written, where });
  }
  const sentence = words("writtenPart", { count: written, where });
  return words("writtenKeeping", { written: sentence, count: others.length, input, names: missionRuns(others) });
}

// What went wrong, in a player's words, from the name of the error the browser gave.
const reasons = {
  QuotaExceededError: "diskFull",
  NotAllowedError: "notAllowed",
  SecurityError: "notAllowed",
  NotFoundError: "movedMeanwhile",
  NoModificationAllowedError: "readOnly",
  InvalidModificationError: "changedWhileWritten",
  InvalidStateError: "changedWhileWritten",
  TypeMismatchError: "folderInTheWay",
  NotReadableError: "chosenNotReadAgain",
};
// `own` phrases go before these, for errors that mean something else where they are met.
export const reason = (error, own = {}) =>
  own[error?.name] ?? (reasons[error?.name] ? words(reasons[error?.name]) : words("browserSaid", { error: error?.name ?? String(error) }));

// Every sentence the page says. The English of those in tavrelin.html is written into it when
// it is built (assemble.mjs), for a browser that runs no script; "<code>" marks a name in them.
// `extra` names a value the code gives that the English leaves out and another language uses.
export const sentences = {
  title: {
    en: "Tavrelin: missions out of scenario.res",
    de: "Tavrelin: Missionen aus scenario.res",
    fr: "Tavrelin : les missions de scenario.res",
    es: "Tavrelin: las misiones de scenario.res",
    pl: "Tavrelin: misje z pliku scenario.res",
    ru: "Tavrelin: миссии из scenario.res",
  },
  help: {
    en:
      "Tavrelin gives every single-player mission of Turvin, Turvin 2, SoQ and SoQ 2 a file of its own. Choose the game's <code>scenario.res</code> (from the game's directory), or drop it anywhere on this " +
      "page: its missions appear below as <code>almap01.alm</code>, <code>almap02.alm</code> and so on, byte for byte as the console tool writes them. The file never leaves this computer: it is read and cut " +
      "right here, in this page, and nothing is sent anywhere. Save the missions as <code>MISSIONS.zip</code>, or, where the browser can, straight into a <code>MISSIONS</code> folder in the game directory.",
    de:
      "Tavrelin gibt jeder Einzelspielermission von Turvin, Turvin 2, SoQ und SoQ 2 eine eigene Datei. Wählen Sie die <code>scenario.res</code> des Spiels (aus dem Spielordner) oder ziehen Sie sie an eine " +
      "beliebige Stelle dieser Seite: Die Missionen darin erscheinen unten als <code>almap01.alm</code>, <code>almap02.alm</code> usw., Byte für Byte so, wie das Konsolenprogramm sie schreibt. Die Datei " +
      "verlässt diesen Computer nie: sie wird hier auf dieser Seite gelesen und zerlegt, und nichts wird irgendwohin gesendet. Speichern Sie die Missionen als <code>MISSIONS.zip</code> oder, wo der Browser " +
      "es kann, direkt in einen Ordner <code>MISSIONS</code> im Spielordner.",
    fr:
      "Tavrelin donne à chaque mission solo de Turvin, Turvin 2, SoQ et SoQ 2 son propre fichier. Choisissez le <code>scenario.res</code> du jeu (dans le dossier du jeu), ou déposez-le n'importe où sur " +
      "cette page : ses missions apparaissent ci-dessous sous les noms <code>almap01.alm</code>, <code>almap02.alm</code>, etc., octet pour octet comme les écrit l'outil en console. Le fichier ne quitte " +
      "jamais cet ordinateur : il est lu et découpé ici même, sur cette page, et rien n'est envoyé nulle part. Enregistrez les missions dans <code>MISSIONS.zip</code> ou, si le navigateur le permet, " +
      "directement dans un dossier <code>MISSIONS</code> du dossier du jeu.",
    es:
      "Tavrelin da a cada misión para un jugador de Turvin, Turvin 2, SoQ y SoQ 2 su propio archivo. Elige el <code>scenario.res</code> del juego (de la carpeta del juego) o suéltalo en cualquier parte de " +
      "esta página: sus misiones aparecen abajo como <code>almap01.alm</code>, <code>almap02.alm</code>, etc., byte a byte como las escribe la herramienta de consola. El archivo nunca sale de este equipo: " +
      "se lee y se divide aquí mismo, en esta página, y no se envía nada a ninguna parte. Guarda las misiones como <code>MISSIONS.zip</code> o, si el navegador lo permite, directamente en una carpeta " +
      "<code>MISSIONS</code> dentro de la carpeta del juego.",
    pl:
      "Tavrelin zapisuje każdą misję dla jednego gracza z gier Turvin, Turvin 2, SoQ i SoQ 2 w osobnym pliku. Wybierz plik <code>scenario.res</code> gry (z folderu gry) albo upuść go w dowolnym miejscu " +
      "tej strony: jego misje pojawią się poniżej jako <code>almap01.alm</code>, <code>almap02.alm</code> i tak dalej, bajt w bajt takie same, jak zapisuje je narzędzie konsolowe. Plik nigdy nie opuszcza " +
      "tego komputera: jest odczytywany i dzielony tutaj, na tej stronie, i nic nie jest nigdzie wysyłane. Zapisz misje jako <code>MISSIONS.zip</code> albo, jeśli przeglądarka na to pozwala, bezpośrednio " +
      "w folderze <code>MISSIONS</code> w folderze gry.",
    ru:
      "Tavrelin сохраняет каждую одиночную миссию игр Turvin, Turvin 2, SoQ и SoQ 2 в отдельный файл. Выберите файл <code>scenario.res</code> " +
      "игры (из папки игры) или перетащите его в любое место этой страницы: его миссии появятся ниже как " +
      "<code>almap01.alm</code>, <code>almap02.alm</code> и так далее, байт в байт такие же, как их записывает консольная программа. Файл " +
      "никогда не покидает этот компьютер: он читается и разбивается прямо здесь, на этой странице, и ничего никуда " +
      "не отправляется. Сохраните миссии в <code>MISSIONS.zip</code> или, если браузер это умеет, прямо в папку <code>MISSIONS</code> в " +
      "папке игры.",
  },
  unsupported: {
    en: "This browser cannot run the page: it needs WebAssembly and JavaScript modules. Open the page in a current Firefox, Safari, Chrome or Edge, or use the console tool.",
    de: "Dieser Browser kann die Seite nicht ausführen, denn sie braucht WebAssembly und JavaScript-Module. Öffnen Sie die Seite in einem aktuellen Firefox, Safari, Chrome oder Edge, oder verwenden Sie das Konsolenprogramm.",
    fr: "Ce navigateur ne peut pas faire fonctionner la page : elle a besoin de WebAssembly et des modules JavaScript. Ouvrez la page dans une version récente de Firefox, Safari, Chrome ou Edge, ou utilisez l'outil en console.",
    es: "Este navegador no puede ejecutar la página: necesita WebAssembly y módulos de JavaScript. Abre la página en una versión actual de Firefox, Safari, Chrome o Edge, o usa la herramienta de consola.",
    pl: "Ta przeglądarka nie może uruchomić strony: strona wymaga WebAssembly i modułów JavaScript. Otwórz ją w aktualnej przeglądarce Firefox, Safari, Chrome lub Edge albo użyj narzędzia konsolowego.",
    ru:
      "Этот браузер не может запустить страницу: ей нужны WebAssembly и модули JavaScript. Откройте страницу в свежей версии " +
      "Firefox, Safari, Chrome или Edge либо воспользуйтесь консольной программой.",
  },
  noscript: {
    en: "The page needs JavaScript to cut the file; nothing is sent anywhere.",
    de: "Die Seite braucht JavaScript, um die Datei zu zerlegen; es wird nichts gesendet.",
    fr: "La page a besoin de JavaScript pour découper le fichier ; rien n'est envoyé nulle part.",
    es: "La página necesita JavaScript para dividir el archivo; no se envía nada a ninguna parte.",
    pl: "Strona potrzebuje JavaScriptu, aby podzielić plik; nic nie jest nigdzie wysyłane.",
    ru: "Странице нужен JavaScript, чтобы разбить файл; ничего никуда не отправляется.",
  },
  dropTitle: {
    en: "Drop <code>scenario.res</code> here",
    de: "<code>scenario.res</code> hier ablegen",
    fr: "Déposez <code>scenario.res</code> ici",
    es: "Suelta <code>scenario.res</code> aquí",
    pl: "Upuść tutaj plik <code>scenario.res</code>",
    ru: "Перетащите <code>scenario.res</code> сюда",
  },
  chooseFile: {
    en: "Choose the resource file…",
    de: "Ressourcendatei wählen…",
    fr: "Choisir le fichier de ressources…",
    es: "Elegir el archivo de recursos…",
    pl: "Wybierz plik zasobów…",
    ru: "Выбрать файл ресурсов…",
  },
  noFileYet: {
    en: "No file chosen yet.",
    de: "Noch keine Datei gewählt.",
    fr: "Aucun fichier choisi pour l'instant.",
    es: "Aún no has elegido ningún archivo.",
    pl: "Nie wybrano jeszcze pliku.",
    ru: "Файл еще не выбран.",
  },
  splitLabel: {
    en: "Split",
    de: "Zerlegen",
    fr: "Découpage",
    es: "División",
    pl: "Dzielenie",
    ru: "Разбиение",
  },
  download: {
    en: "Download MISSIONS.zip",
    de: "MISSIONS.zip herunterladen",
    fr: "Télécharger MISSIONS.zip",
    es: "Descargar MISSIONS.zip",
    pl: "Pobierz MISSIONS.zip",
    ru: "Скачать MISSIONS.zip",
  },
  saveFolder: {
    en: "Write MISSIONS into a folder…",
    de: "MISSIONS in einem Ordner speichern…",
    fr: "Enregistrer MISSIONS dans un dossier…",
    es: "Guardar MISSIONS en una carpeta…",
    pl: "Zapisz MISSIONS w folderze…",
    ru: "Сохранить MISSIONS в папку…",
  },
  stopWrite: {
    en: "Stop writing",
    de: "Speichern abbrechen",
    fr: "Arrêter l'enregistrement",
    es: "Detener el guardado",
    pl: "Przerwij zapisywanie",
    ru: "Остановить сохранение",
  },
  dontWrite: {
    en: "Don't write",
    de: "Nicht speichern",
    fr: "Ne pas enregistrer",
    es: "No guardar",
    pl: "Nie zapisuj",
    ru: "Не сохранять",
  },
  beforeFirstSummary: {
    en: "What comes before the first mission",
    de: "Was vor der ersten Mission steht",
    fr: "Ce qui précède la première mission",
    es: "Qué hay antes de la primera misión",
    pl: "Co jest przed pierwszą misją",
    ru: "Что идет перед первой миссией",
  },
  missionsHelp: {
    en: "Choose a mission's name to save that mission on its own.",
    de: "Wählen Sie den Namen einer Mission, um nur diese Mission zu speichern.",
    fr: "Choisissez le nom d'une mission pour enregistrer cette mission seule.",
    es: "Elige el nombre de una misión para guardar solo esa misión.",
    pl: "Wybierz nazwę misji, aby zapisać tylko tę misję.",
    ru: "Выберите имя миссии, чтобы сохранить только ее.",
  },
  missionsCaption: {
    en: "Missions",
    de: "Missionen",
    fr: "Missions",
    es: "Misiones",
    pl: "Misje",
    ru: "Миссии",
  },
  missionFileHeader: {
    en: "Mission file",
    de: "Missionsdatei",
    fr: "Fichier de mission",
    es: "Archivo de misión",
    pl: "Plik misji",
    ru: "Файл миссии",
  },
  bytesHeader: {
    en: "Bytes",
    de: "Bytes",
    fr: "Octets",
    es: "Bytes",
    pl: "Bajty",
    ru: "Байты",
  },
  notScenario: {
    en: "{file} is not named scenario.res; it is split all the same.",
    de: "{file} heißt nicht scenario.res; die Datei wird trotzdem zerlegt.",
    fr: "{file} ne s'appelle pas scenario.res ; il est découpé quand même.",
    es: "{file} no se llama scenario.res; se divide de todos modos.",
    pl: "Plik {file} nie nazywa się scenario.res; mimo to zostanie podzielony.",
    ru: "Файл {file} называется не scenario.res, но все равно будет разбит.",
  },
  fileAndSize: {
    en: { one: "{file}, {count} byte", other: "{file}, {count} bytes" },
    de: { one: "{file}, {count} Byte", other: "{file}, {count} Bytes" },
    fr: { one: "{file}, {count} octet", other: "{file}, {count} octets" },
    es: { one: "{file}, {count} byte", other: "{file}, {count} bytes" },
    pl: { one: "{file}, {count} bajt", few: "{file}, {count} bajty", many: "{file}, {count} bajtów", other: "{file}, {count} bajta" },
    ru: { one: "{file}, {count} байт", few: "{file}, {count} байта", many: "{file}, {count} байт", other: "{file}, {count} байта" },
  },
  splitting: {
    en: "Splitting {named}…",
    de: "Wird zerlegt: {named}…",
    fr: "Découpage de {named}…",
    es: "Dividiendo {named}…",
    pl: "Dzielenie pliku {named}…",
    ru: "Разбиение файла {named}…",
  },
  splitFailed: {
    en: "The split of {file} went wrong inside the page ({error}); nothing of it is kept. Choose the file again.",
    de: "Beim Zerlegen von {file} ist auf der Seite ein Fehler aufgetreten ({error}); nichts davon bleibt erhalten. Wählen Sie die Datei erneut.",
    fr: "Le découpage de {file} a échoué dans la page ({error}) ; rien n'en est conservé. Choisissez à nouveau le fichier.",
    es: "La división de {file} falló dentro de la página ({error}); no se conserva nada. Vuelve a elegir el archivo.",
    pl: "Dzielenie pliku {file} nie powiodło się wewnątrz strony ({error}); nic z niego nie zostało zachowane. Wybierz plik ponownie.",
    ru: "При разбиении файла {file} на странице произошла ошибка ({error}); ничего не сохранено. Выберите файл еще раз.",
  },
  workerFailed: {
    en: "a worker failed",
    de: "ein Hintergrundprozess ist fehlgeschlagen",
    fr: "une tâche de fond a échoué",
    es: "falló una tarea en segundo plano",
    pl: "zadanie w tle nie powiodło się",
    ru: "сбой фоновой задачи",
  },
  noMissionMark: {
    en: "This file holds no mission mark, so it is probably not the game's resource file.",
    de: "Diese Datei enthält keine Missionsmarke, ist also wohl nicht die Ressourcendatei des Spiels.",
    fr: "Ce fichier ne contient aucune marque de mission : ce n'est probablement pas le fichier de ressources du jeu.",
    es: "Este archivo no contiene ninguna marca de misión, así que probablemente no es el archivo de recursos del juego.",
    pl: "Ten plik nie zawiera żadnego znacznika misji, więc to raczej nie jest plik zasobów gry.",
    ru: "В этом файле нет ни одной метки миссии, так что это, скорее всего, не файл ресурсов игры.",
  },
  missionsFound: {
    en: { one: "{count} mission found.", other: "{count} missions found." },
    de: { one: "{count} Mission gefunden.", other: "{count} Missionen gefunden." },
    fr: { one: "{count} mission trouvée.", other: "{count} missions trouvées." },
    es: { one: "Se encontró {count} misión.", other: "Se encontraron {count} misiones." },
    pl: { one: "Znaleziono {count} misję.", few: "Znaleziono {count} misje.", many: "Znaleziono {count} misji.", other: "Znaleziono {count} misji." },
    ru: { one: "Найдена {count} миссия.", few: "Найдены {count} миссии.", many: "Найдено {count} миссий.", other: "Найдено {count} миссии." },
  },
  beforeFirstMission: {
    en: { one: "The first byte of {file} comes before the first mission. It belongs to no mission and is not saved.", other: "The first {count} bytes of {file} come before the first mission. They belong to no mission and are not saved." },
    de: { one: "Das erste Byte von {file} steht vor der ersten Mission. Es gehört zu keiner Mission und wird nicht gespeichert.", other: "Die ersten {count} Bytes von {file} stehen vor der ersten Mission. Sie gehören zu keiner Mission und werden nicht gespeichert." },
    fr: { one: "Le premier octet de {file} précède la première mission. Il n'appartient à aucune mission et n'est pas enregistré.", other: "Les {count} premiers octets de {file} précèdent la première mission. Ils n'appartiennent à aucune mission et ne sont pas enregistrés." },
    es: { one: "El primer byte de {file} va antes de la primera misión. No pertenece a ninguna misión y no se guarda.", other: "Los primeros {count} bytes de {file} van antes de la primera misión. No pertenecen a ninguna misión y no se guardan." },
    pl: {
      one: "Pierwszy bajt pliku {file} poprzedza pierwszą misję. Nie należy do żadnej misji i nie jest zapisywany.",
      few: "Pierwsze {count} bajty pliku {file} poprzedzają pierwszą misję. Nie należą do żadnej misji i nie są zapisywane.",
      many: "Pierwszych {count} bajtów pliku {file} poprzedza pierwszą misję. Nie należą do żadnej misji i nie są zapisywane.",
      other: "Pierwsze {count} bajta pliku {file} poprzedzają pierwszą misję. Nie należą do żadnej misji i nie są zapisywane.",
    },
    ru: {
      one: "Перед первой миссией в файле {file} идет {count} байт. Эти данные не относятся ни к одной миссии и не сохраняются.",
      few: "Перед первой миссией в файле {file} идут {count} байта. Эти данные не относятся ни к одной миссии и не сохраняются.",
      many: "Перед первой миссией в файле {file} идут {count} байт. Эти данные не относятся ни к одной миссии и не сохраняются.",
      other: "Перед первой миссией в файле {file} идут {count} байта. Эти данные не относятся ни к одной миссии и не сохраняются.",
    },
  },
  beforeOnlyMission: {
    en: { one: "The first byte of {file} comes before the mission. It belongs to no mission and is not saved.", other: "The first {count} bytes of {file} come before the mission. They belong to no mission and are not saved." },
    de: { one: "Das erste Byte von {file} steht vor der Mission. Es gehört zu keiner Mission und wird nicht gespeichert.", other: "Die ersten {count} Bytes von {file} stehen vor der Mission. Sie gehören zu keiner Mission und werden nicht gespeichert." },
    fr: { one: "Le premier octet de {file} précède la mission. Il n'appartient à aucune mission et n'est pas enregistré.", other: "Les {count} premiers octets de {file} précèdent la mission. Ils n'appartiennent à aucune mission et ne sont pas enregistrés." },
    es: { one: "El primer byte de {file} va antes de la misión. No pertenece a ninguna misión y no se guarda.", other: "Los primeros {count} bytes de {file} van antes de la misión. No pertenecen a ninguna misión y no se guardan." },
    pl: {
      one: "Pierwszy bajt pliku {file} poprzedza misję. Nie należy do żadnej misji i nie jest zapisywany.",
      few: "Pierwsze {count} bajty pliku {file} poprzedzają misję. Nie należą do żadnej misji i nie są zapisywane.",
      many: "Pierwszych {count} bajtów pliku {file} poprzedza misję. Nie należą do żadnej misji i nie są zapisywane.",
      other: "Pierwsze {count} bajta pliku {file} poprzedzają misję. Nie należą do żadnej misji i nie są zapisywane.",
    },
    ru: {
      one: "Перед миссией в файле {file} идет {count} байт. Эти данные не относятся ни к одной миссии и не сохраняются.",
      few: "Перед миссией в файле {file} идут {count} байта. Эти данные не относятся ни к одной миссии и не сохраняются.",
      many: "Перед миссией в файле {file} идут {count} байт. Эти данные не относятся ни к одной миссии и не сохраняются.",
      other: "Перед миссией в файле {file} идут {count} байта. Эти данные не относятся ни к одной миссии и не сохраняются.",
    },
  },
  beforeThisFile: {
    en: "Before this file, {sentence:lower}",
    de: "Zur vorigen Datei: {sentence}",
    fr: "Fichier précédent : {sentence:lower}",
    es: "Archivo anterior: {sentence:lower}",
    pl: "Poprzedni plik: {sentence:lower}",
    ru: "Предыдущий файл: {sentence:lower}",
  },
  dropped: {
    en: { one: "Of the {count} file dropped, only {file} is split.", other: "Of the {count} files dropped, only {file} is split." },
    de: { one: "Von der {count} abgelegten Datei wird nur {file} zerlegt.", other: "Von den {count} abgelegten Dateien wird nur {file} zerlegt." },
    fr: { one: "Sur le {count} fichier déposé, seul {file} est découpé.", other: "Sur les {count} fichiers déposés, seul {file} est découpé." },
    es: { one: "Del {count} archivo arrastrado, solo se divide {file}.", other: "De los {count} archivos arrastrados, solo se divide {file}." },
    pl: {
      one: "Spośród {count} upuszczonego pliku dzielony jest tylko {file}.",
      few: "Spośród {count} upuszczonych plików dzielony jest tylko {file}.",
      many: "Spośród {count} upuszczonych plików dzielony jest tylko {file}.",
      other: "Spośród {count} upuszczonego pliku dzielony jest tylko {file}.",
    },
    ru: {
      one: "Из {count} перетащенного файла разбивается только {file}.",
      few: "Из {count} перетащенных файлов разбивается только {file}.",
      many: "Из {count} перетащенных файлов разбивается только {file}.",
      other: "Из {count} перетащенного файла разбивается только {file}.",
    },
  },
  waitsForWrite: {
    en: "{file}, chosen just now, will be split once the write into the folder ends.",
    de: "{file} wurde gerade gewählt und wird zerlegt, sobald das Speichern im Ordner fertig ist.",
    fr: "{file}, choisi à l'instant, sera découpé une fois l'enregistrement dans le dossier terminé.",
    es: "{file}, recién elegido, se dividirá cuando termine el guardado en la carpeta.",
    pl: "Plik {file}, wybrany przed chwilą, zostanie podzielony po zakończeniu zapisywania do folderu.",
    ru: "Только что выбранный файл {file} будет разбит, когда закончится сохранение в папку.",
  },
  folderEmpty: {
    en: "{folder} is empty, so it is probably not the game directory. Write the missions into {where} all the same?",
    de: "Der Ordner {folder} ist leer, ist also wohl nicht der Spielordner. Die Missionen trotzdem in {where} speichern?",
    fr: "Le dossier {folder} est vide : ce n'est probablement pas le dossier du jeu. Enregistrer quand même les missions dans {where} ?",
    es: "La carpeta {folder} está vacía, así que probablemente no es la carpeta del juego. ¿Guardar las misiones en {where} de todos modos?",
    pl: "Folder {folder} jest pusty, więc to raczej nie jest folder gry. Zapisać mimo to misje w {where}?",
    ru: "Папка {folder} пуста, так что это, скорее всего, не папка игры. Все равно сохранить миссии в {where}?",
  },
  folderHolds: {
    en: "{folder} holds {held} but no scenario.res, so it is probably not the game directory. Write the missions into {where} all the same?",
    de: "Der Ordner {folder} enthält {held}, aber keine scenario.res, ist also wohl nicht der Spielordner. Die Missionen trotzdem in {where} speichern?",
    fr: "Le dossier {folder} contient {held} mais pas de scenario.res : ce n'est probablement pas le dossier du jeu. Enregistrer quand même les missions dans {where} ?",
    es: "La carpeta {folder} contiene {held}, pero no scenario.res, así que probablemente no es la carpeta del juego. ¿Guardar las misiones en {where} de todos modos?",
    pl: "Folder {folder} zawiera {held}, ale nie scenario.res, więc to raczej nie jest folder gry. Zapisać mimo to misje w {where}?",
    ru: "В папке {folder} есть {held}, но нет scenario.res, так что это, скорее всего, не папка игры. Все равно сохранить миссии в {where}?",
  },
  files: {
    en: { one: "{count} file", other: "{count} files" },
    de: { one: "{count} Datei", other: "{count} Dateien" },
    fr: { one: "{count} fichier", other: "{count} fichiers" },
    es: { one: "{count} archivo", other: "{count} archivos" },
    pl: { one: "{count} plik", few: "{count} pliki", many: "{count} plików", other: "{count} pliku" },
    ru: { one: "{count} файл", few: "{count} файла", many: "{count} файлов", other: "{count} файла" },
  },
  folders: {
    en: { one: "{count} folder", other: "{count} folders" },
    de: { one: "{count} Ordner", other: "{count} Ordner" },
    fr: { one: "{count} dossier", other: "{count} dossiers" },
    es: { one: "{count} carpeta", other: "{count} carpetas" },
    pl: { one: "{count} folder", few: "{count} foldery", many: "{count} folderów", other: "{count} folderu" },
    ru: { one: "{count} папка", few: "{count} папки", many: "{count} папок", other: "{count} папки" },
  },
  filesAndFolders: {
    en: "{files} and {folders}",
    de: "{files} und {folders}",
    fr: "{files} et {folders}",
    es: "{files} y {folders}",
    pl: "{files} i {folders}",
    ru: "{files} и {folders}",
  },
  writeInto: {
    en: "Write into {where}",
    de: "In {where} speichern",
    fr: "Enregistrer dans {where}",
    es: "Guardar en {where}",
    pl: "Zapisz w {where}",
    ru: "Сохранить в {where}",
  },
  noFolder: {
    en: "No folder was chosen or allowed; nothing was written.",
    de: "Es wurde kein Ordner gewählt oder zugelassen; nichts wurde gespeichert.",
    fr: "Aucun dossier n'a été choisi ni autorisé ; rien n'a été enregistré.",
    es: "No se eligió ni se permitió ninguna carpeta; no se guardó nada.",
    pl: "Nie wybrano folderu lub nie zezwolono na dostęp; nic nie zapisano.",
    ru: "Папка не выбрана или доступ к ней не разрешен; ничего не сохранено.",
  },
  folderNotOpened: {
    en: "The folder could not be opened ({error}); nothing was written.",
    de: "Der Ordner ließ sich nicht öffnen ({error}); nichts wurde gespeichert.",
    fr: "Impossible d'ouvrir le dossier ({error}) ; rien n'a été enregistré.",
    es: "No se pudo abrir la carpeta ({error}); no se guardó nada.",
    pl: "Nie udało się otworzyć folderu ({error}); nic nie zapisano.",
    ru: "Не удалось открыть папку ({error}); ничего не сохранено.",
  },
  nothingWritten: {
    en: "Nothing was written.",
    de: "Es wurde nichts gespeichert.",
    fr: "Rien n'a été enregistré.",
    es: "No se guardó nada.",
    pl: "Nic nie zapisano.",
    ru: "Ничего не сохранено.",
  },
  writing: {
    en: { one: "Writing {count} mission: {written} written…", other: "Writing {count} missions: {written} written…" },
    de: { one: "Speichern von {count} Mission: {written} gespeichert…", other: "Speichern von {count} Missionen: {written} gespeichert…" },
    fr: { one: "Enregistrement de la mission : {written} sur {count}…", other: "Enregistrement des missions : {written} sur {count}…" },
    es: { one: "Guardando la misión: {written} de {count}…", other: "Guardando misiones: {written} de {count}…" },
    pl: { one: "Zapisywanie {count} misji: zapisano {written}…", few: "Zapisywanie {count} misji: zapisano {written}…", many: "Zapisywanie {count} misji: zapisano {written}…", other: "Zapisywanie {count} misji: zapisano {written}…" },
    ru: {
      one: "Сохранение {count} миссии: сохранено {written}…",
      few: "Сохранение {count} миссий: сохранено {written}…",
      many: "Сохранение {count} миссий: сохранено {written}…",
      other: "Сохранение {count} миссии: сохранено {written}…",
    },
  },
  stopping: {
    extra: ["count"],
    en: "Stopping: {written} written…",
    de: "Wird abgebrochen: {written} gespeichert…",
    fr: "Arrêt en cours : {written} sur {count}…",
    es: "Deteniendo: {written} de {count}…",
    pl: "Zatrzymywanie: zapisano {written}…",
    ru: "Остановка: сохранено {written}…",
  },
  writeStopped: {
    en: { one: "The write was stopped: {count} {ofTotal} was written to {where}; {rest}.", other: "The write was stopped: {count} {ofTotal} were written to {where}; {rest}." },
    de: { one: "Speichern abgebrochen: {count} {ofTotal} wurde in {where} gespeichert; {rest}.", other: "Speichern abgebrochen: {count} {ofTotal} wurden in {where} gespeichert; {rest}." },
    fr: { one: "Enregistrement arrêté : {count} mission {ofTotal} a été enregistrée dans {where} ; {rest}.", other: "Enregistrement arrêté : {count} missions {ofTotal} ont été enregistrées dans {where} ; {rest}." },
    es: { one: "Se detuvo el guardado: se guardó {count} {ofTotal} en {where}; {rest}.", other: "Se detuvo el guardado: se guardaron {count} {ofTotal} en {where}; {rest}." },
    pl: {
      one: "Zapisywanie przerwane: zapisano {count} {ofTotal} w {where}; {rest}.",
      few: "Zapisywanie przerwane: zapisano {count} {ofTotal} w {where}; {rest}.",
      many: "Zapisywanie przerwane: zapisano {count} {ofTotal} w {where}; {rest}.",
      other: "Zapisywanie przerwane: zapisano {count} {ofTotal} w {where}; {rest}.",
    },
    ru: {
      one: "Сохранение остановлено: в {where} сохранено {count} {ofTotal}; {rest}.",
      few: "Сохранение остановлено: в {where} сохранено {count} {ofTotal}; {rest}.",
      many: "Сохранение остановлено: в {where} сохранено {count} {ofTotal}; {rest}.",
      other: "Сохранение остановлено: в {where} сохранено {count} {ofTotal}; {rest}.",
    },
  },
  ofMissions: {
    en: { one: "of {count} mission", other: "of {count} missions" },
    de: { one: "von {count} Mission", other: "von {count} Missionen" },
    fr: { one: "sur {count}", other: "sur {count}" },
    es: { one: "de {count} misión", other: "de {count} misiones" },
    pl: { one: "z {count} misji", few: "z {count} misji", many: "z {count} misji", other: "z {count} misji" },
    ru: { one: "из {count} миссии", few: "из {count} миссий", many: "из {count} миссий", other: "из {count} миссии" },
  },
  othersLeft: {
    en: { one: "the other was left as it was", other: "the others were left as they were" },
    de: { one: "der Rest blieb unverändert", other: "der Rest blieb unverändert" },
    fr: { one: "le reste n'a pas été modifié", other: "le reste n'a pas été modifié" },
    es: { one: "el resto quedó como estaba", other: "el resto quedó como estaba" },
    pl: { one: "resztę pozostawiono bez zmian", few: "resztę pozostawiono bez zmian", many: "resztę pozostawiono bez zmian", other: "resztę pozostawiono bez zmian" },
    ru: { one: "остальное не тронуто", few: "остальное не тронуто", many: "остальное не тронуто", other: "остальное не тронуто" },
  },
  othersLeftUnsaid: {
    en: { one: "the other left as it was", other: "the others left as they were" },
    de: { one: "der Rest blieb unverändert", other: "der Rest blieb unverändert" },
    fr: { one: "le reste n'a pas été modifié", other: "le reste n'a pas été modifié" },
    es: { one: "el resto quedó como estaba", other: "el resto quedó como estaba" },
    pl: { one: "resztę pozostawiono bez zmian", few: "resztę pozostawiono bez zmian", many: "resztę pozostawiono bez zmian", other: "resztę pozostawiono bez zmian" },
    ru: { one: "остальное не тронуто", few: "остальное не тронуто", many: "остальное не тронуто", other: "остальное не тронуто" },
  },
  written: {
    en: { one: "{count} mission was written to {where}.", other: "{count} missions were written to {where}." },
    de: { one: "{count} Mission wurde in {where} gespeichert.", other: "{count} Missionen wurden in {where} gespeichert." },
    fr: { one: "{count} mission a été enregistrée dans {where}.", other: "{count} missions ont été enregistrées dans {where}." },
    es: { one: "Se guardó {count} misión en {where}.", other: "Se guardaron {count} misiones en {where}." },
    pl: { one: "Zapisano {count} misję w {where}.", few: "Zapisano {count} misje w {where}.", many: "Zapisano {count} misji w {where}.", other: "Zapisano {count} misji w {where}." },
    ru: { one: "{count} миссия сохранена в {where}.", few: "{count} миссии сохранены в {where}.", many: "{count} миссий сохранено в {where}.", other: "{count} миссии сохранено в {where}." },
  },
  theFolder: {
    en: "the folder",
    de: "den Ordner",
    fr: "le dossier",
    es: "la carpeta",
    pl: "folderze",
    ru: "папку",
  },
  missionFailedNothing: {
    en: "Writing {mission} into {where} failed: {reason}; nothing was written.",
    de: "{mission} konnte nicht in {where} gespeichert werden: {reason}; nichts wurde gespeichert.",
    fr: "Impossible d'enregistrer {mission} dans {where} : {reason} ; rien n'a été enregistré.",
    es: "No se pudo guardar {mission} en {where}: {reason}; no se guardó nada.",
    pl: "Nie udało się zapisać {mission} w {where}: {reason}; nic nie zapisano.",
    ru: "Не удалось сохранить {mission} в {where}: {reason}; ничего не сохранено.",
  },
  writeFailed: {
    en: "Writing into {where} failed: {reason}; nothing was written.",
    de: "Speichern in {where} fehlgeschlagen: {reason}; nichts wurde gespeichert.",
    fr: "Impossible d'enregistrer dans {where} : {reason} ; rien n'a été enregistré.",
    es: "No se pudo guardar en {where}: {reason}; no se guardó nada.",
    pl: "Nie udało się zapisać w {where}: {reason}; nic nie zapisano.",
    ru: "Не удалось сохранить в {where}: {reason}; ничего не сохранено.",
  },
  missionFailed: {
    en: { one: "Writing {mission} into {where} failed: {reason}; {ofTotal}, {count} was written and {rest}.", other: "Writing {mission} into {where} failed: {reason}; {ofTotal}, {count} were written and {rest}." },
    de: { one: "{mission} konnte nicht in {where} gespeichert werden: {reason}; {count} {ofTotal} wurde gespeichert, {rest}.", other: "{mission} konnte nicht in {where} gespeichert werden: {reason}; {count} {ofTotal} wurden gespeichert, {rest}." },
    fr: { one: "Impossible d'enregistrer {mission} dans {where} : {reason} ; {count} mission {ofTotal} a été enregistrée, {rest}.", other: "Impossible d'enregistrer {mission} dans {where} : {reason} ; {count} missions {ofTotal} ont été enregistrées, {rest}." },
    es: { one: "No se pudo guardar {mission} en {where}: {reason}; se guardó {count} {ofTotal} y {rest}.", other: "No se pudo guardar {mission} en {where}: {reason}; se guardaron {count} {ofTotal} y {rest}." },
    pl: {
      one: "Nie udało się zapisać {mission} w {where}: {reason}; zapisano {count} {ofTotal}, {rest}.",
      few: "Nie udało się zapisać {mission} w {where}: {reason}; zapisano {count} {ofTotal}, {rest}.",
      many: "Nie udało się zapisać {mission} w {where}: {reason}; zapisano {count} {ofTotal}, {rest}.",
      other: "Nie udało się zapisać {mission} w {where}: {reason}; zapisano {count} {ofTotal}, {rest}.",
    },
    ru: {
      one: "Не удалось сохранить {mission} в {where}: {reason}; сохранено {count} {ofTotal}, {rest}.",
      few: "Не удалось сохранить {mission} в {where}: {reason}; сохранено {count} {ofTotal}, {rest}.",
      many: "Не удалось сохранить {mission} в {where}: {reason}; сохранено {count} {ofTotal}, {rest}.",
      other: "Не удалось сохранить {mission} в {where}: {reason}; сохранено {count} {ofTotal}, {rest}.",
    },
  },
  notRemoved: {
    en: { one: "{sentence} {files} could not be removed; delete it.", other: "{sentence} {files} could not be removed; delete them." },
    de: { one: "{sentence} {files} konnte nicht entfernt werden; bitte löschen Sie die Datei.", other: "{sentence} {files} konnten nicht entfernt werden; bitte löschen Sie die Dateien." },
    fr: { one: "{sentence} Impossible de supprimer {files} : supprimez-le vous-même.", other: "{sentence} Impossible de supprimer {files} : supprimez-les vous-même." },
    es: { one: "{sentence} No se pudo eliminar {files}; bórralo a mano.", other: "{sentence} No se pudieron eliminar {files}; bórralos a mano." },
    pl: {
      one: "{sentence} Nie udało się usunąć pliku {files}; usuń go ręcznie.",
      few: "{sentence} Nie udało się usunąć plików {files}; usuń je ręcznie.",
      many: "{sentence} Nie udało się usunąć plików {files}; usuń je ręcznie.",
      other: "{sentence} Nie udało się usunąć plików {files}; usuń je ręcznie.",
    },
    ru: {
      one: "{sentence} Не удалось удалить {files}; удалите вручную.",
      few: "{sentence} Не удалось удалить {files}; удалите вручную.",
      many: "{sentence} Не удалось удалить {files}; удалите вручную.",
      other: "{sentence} Не удалось удалить {files}; удалите вручную.",
    },
  },
  listedOf: {
    en: { one: "The list shows the first {listed} of the {count} mission; MISSIONS.zip holds them all.", other: "The list shows the first {listed} of the {count} missions; MISSIONS.zip holds them all." },
    de: { one: "Die Liste zeigt die ersten {listed} der {count} Mission; MISSIONS.zip enthält alle.", other: "Die Liste zeigt die ersten {listed} der {count} Missionen; MISSIONS.zip enthält alle." },
    fr: { one: "La liste affiche les {listed} premières des {count} mission ; MISSIONS.zip les contient toutes.", other: "La liste affiche les {listed} premières des {count} missions ; MISSIONS.zip les contient toutes." },
    es: { one: "La lista muestra las primeras {listed} de las {count} misión; MISSIONS.zip las contiene todas.", other: "La lista muestra las primeras {listed} de las {count} misiones; MISSIONS.zip las contiene todas." },
    pl: {
      one: "Lista pokazuje pierwsze {listed} z {count} misji; MISSIONS.zip zawiera wszystkie.",
      few: "Lista pokazuje pierwsze {listed} z {count} misji; MISSIONS.zip zawiera wszystkie.",
      many: "Lista pokazuje pierwsze {listed} z {count} misji; MISSIONS.zip zawiera wszystkie.",
      other: "Lista pokazuje pierwsze {listed} z {count} misji; MISSIONS.zip zawiera wszystkie.",
    },
    ru: {
      one: "В списке первые {listed} из {count} миссии; в MISSIONS.zip есть все.",
      few: "В списке первые {listed} из {count} миссий; в MISSIONS.zip есть все.",
      many: "В списке первые {listed} из {count} миссий; в MISSIONS.zip есть все.",
      other: "В списке первые {listed} из {count} миссии; в MISSIONS.zip есть все.",
    },
  },
  changedSinceSplit: {
    en: "{file} changed since it was split; choose it again.",
    de: "{file} hat sich seit dem Zerlegen geändert; wählen Sie die Datei erneut.",
    fr: "{file} a changé depuis son découpage ; choisissez-le à nouveau.",
    es: "{file} cambió desde que se dividió; vuelve a elegirlo.",
    pl: "Plik {file} zmienił się od czasu podziału; wybierz go ponownie.",
    ru: "Файл {file} изменился после разбиения; выберите его еще раз.",
  },
  makingZip: {
    en: "Making MISSIONS.zip…",
    de: "MISSIONS.zip wird erstellt…",
    fr: "Création de MISSIONS.zip…",
    es: "Creando MISSIONS.zip…",
    pl: "Tworzenie MISSIONS.zip…",
    ru: "Создание MISSIONS.zip…",
  },
  unpack: {
    en: "Unpack MISSIONS.zip into the game directory itself, the folder that holds scenario.res; the ZIP brings its own MISSIONS folder. Where Windows' \"Extract All\" proposes a new MISSIONS folder, choose the game directory instead.",
    de: "Entpacken Sie MISSIONS.zip direkt in den Spielordner, den Ordner mit scenario.res; die ZIP-Datei bringt ihren eigenen Ordner MISSIONS mit. Schlägt „Alle extrahieren“ von Windows einen neuen Ordner MISSIONS vor, wählen Sie stattdessen den Spielordner.",
    fr: "Extrayez MISSIONS.zip directement dans le dossier du jeu, celui qui contient scenario.res ; le ZIP apporte son propre dossier MISSIONS. Si « Extraire tout » de Windows propose un nouveau dossier MISSIONS, choisissez plutôt le dossier du jeu.",
    es: "Descomprime MISSIONS.zip directamente en la carpeta del juego, la que contiene scenario.res; el ZIP ya trae su propia carpeta MISSIONS. Si «Extraer todo» de Windows propone una carpeta MISSIONS nueva, elige en su lugar la carpeta del juego.",
    pl: "Rozpakuj MISSIONS.zip bezpośrednio do folderu gry, tego z plikiem scenario.res; ZIP zawiera własny folder MISSIONS. Jeśli „Wyodrębnij wszystkie” w Windows proponuje nowy folder MISSIONS, wybierz zamiast niego folder gry.",
    ru:
      "Распакуйте MISSIONS.zip прямо в папку игры, ту, где лежит scenario.res; в ZIP уже есть своя папка MISSIONS. Если «Извлечь все» в " +
      "Windows предлагает новую папку MISSIONS, выберите вместо нее папку игры.",
  },
  notReadAgain: {
    en: "{file} could not be read again",
    de: "{file} ließ sich nicht erneut lesen",
    fr: "{file} n'a pas pu être relu",
    es: "no se pudo volver a leer {file}",
    pl: "nie udało się ponownie odczytać pliku {file}",
    ru: "не удалось повторно прочитать файл {file}",
  },
  movedOrDeleted: {
    en: "{file} was moved or deleted",
    de: "{file} wurde verschoben oder gelöscht",
    fr: "{file} a été déplacé ou supprimé",
    es: "{file} se movió o se eliminó",
    pl: "plik {file} został przeniesiony lub usunięty",
    ru: "файл {file} был перемещен или удален",
  },
  zipFailed: {
    en: "MISSIONS.zip could not be made: {reason}; choose {file} again.",
    de: "MISSIONS.zip konnte nicht erstellt werden: {reason}; wählen Sie {file} erneut.",
    fr: "Impossible de créer MISSIONS.zip : {reason} ; choisissez à nouveau {file}.",
    es: "No se pudo crear MISSIONS.zip: {reason}; vuelve a elegir {file}.",
    pl: "Nie udało się utworzyć MISSIONS.zip: {reason}; wybierz ponownie {file}.",
    ru: "Не удалось создать MISSIONS.zip: {reason}; выберите {file} еще раз.",
  },
  diskFull: {
    en: "the disk is full",
    de: "der Datenträger ist voll",
    fr: "le disque est plein",
    es: "el disco está lleno",
    pl: "dysk jest pełny",
    ru: "диск заполнен",
  },
  notAllowed: {
    en: "the browser did not allow it",
    de: "der Browser hat es nicht erlaubt",
    fr: "le navigateur ne l'a pas permis",
    es: "el navegador no lo permitió",
    pl: "przeglądarka na to nie pozwoliła",
    ru: "браузер этого не разрешил",
  },
  movedMeanwhile: {
    en: "the folder or a file in it was moved or deleted meanwhile",
    de: "der Ordner oder eine Datei darin wurde inzwischen verschoben oder gelöscht",
    fr: "le dossier ou un de ses fichiers a été déplacé ou supprimé entre-temps",
    es: "la carpeta o un archivo suyo se movió o se eliminó mientras tanto",
    pl: "folder lub plik w nim został w międzyczasie przeniesiony albo usunięty",
    ru: "папка или файл в ней тем временем были перемещены или удалены",
  },
  readOnly: {
    en: "a file there is read-only or in use",
    de: "eine Datei dort ist schreibgeschützt oder wird gerade verwendet",
    fr: "un fichier y est en lecture seule ou en cours d'utilisation",
    es: "un archivo de la carpeta es de solo lectura o está en uso",
    pl: "plik w tym folderze jest tylko do odczytu lub jest używany",
    ru: "файл в папке доступен только для чтения или занят",
  },
  changedWhileWritten: {
    en: "a file there changed while it was written",
    de: "eine Datei dort hat sich beim Speichern geändert",
    fr: "un fichier y a changé pendant son écriture",
    es: "un archivo de la carpeta cambió mientras se guardaba",
    pl: "plik w tym folderze zmienił się podczas zapisu",
    ru: "файл в папке изменился во время записи",
  },
  folderInTheWay: {
    en: "a folder is where a mission file goes",
    de: "an der Stelle einer Missionsdatei steht ein Ordner",
    fr: "un dossier occupe la place d'un fichier de mission",
    es: "hay una carpeta donde va un archivo de misión",
    pl: "w miejscu pliku misji jest folder",
    ru: "на месте файла миссии находится папка",
  },
  chosenNotReadAgain: {
    en: "the chosen file could not be read again",
    de: "die gewählte Datei ließ sich nicht erneut lesen",
    fr: "le fichier choisi n'a pas pu être relu",
    es: "no se pudo volver a leer el archivo elegido",
    pl: "nie udało się ponownie odczytać wybranego pliku",
    ru: "не удалось повторно прочитать выбранный файл",
  },
  browserSaid: {
    en: "the browser said {error}",
    de: "der Browser meldete {error}",
    fr: "le navigateur a signalé {error}",
    es: "el navegador respondió {error}",
    pl: "przeglądarka zgłosiła {error}",
    ru: "браузер сообщил: {error}",
  },
  writtenPart: {
    en: { one: "{count} mission was written to {where}", other: "{count} missions were written to {where}" },
    de: { one: "{count} Mission wurde in {where} gespeichert", other: "{count} Missionen wurden in {where} gespeichert" },
    fr: { one: "{count} mission a été enregistrée dans {where}", other: "{count} missions ont été enregistrées dans {where}" },
    es: { one: "Se guardó {count} misión en {where}", other: "Se guardaron {count} misiones en {where}" },
    pl: { one: "Zapisano {count} misję w {where}", few: "Zapisano {count} misje w {where}", many: "Zapisano {count} misji w {where}", other: "Zapisano {count} misji w {where}" },
    ru: { one: "{count} миссия сохранена в {where}", few: "{count} миссии сохранены в {where}", many: "{count} миссий сохранено в {where}", other: "{count} миссии сохранено в {where}" },
  },
  writtenKeeping: {
    en: {
      one: "{written}, which keeps {count} mission not from this {input}: {names}.",
      other: "{written}, which keeps {count} missions not from this {input}: {names}.",
    },
    de: {
      one: "{written}; dort bleibt {count} Mission, die nicht aus {input} stammt: {names}.",
      other: "{written}; dort bleiben {count} Missionen, die nicht aus {input} stammen: {names}.",
    },
    fr: {
      one: "{written} ; ce dossier garde aussi {count} mission qui ne vient pas de {input} : {names}.",
      other: "{written} ; ce dossier garde aussi {count} missions qui ne viennent pas de {input} : {names}.",
    },
    es: {
      one: "{written}; allí se conserva {count} misión que no es de {input}: {names}.",
      other: "{written}; allí se conservan {count} misiones que no son de {input}: {names}.",
    },
    pl: {
      one: "{written}; pozostaje tam {count} misja spoza pliku {input}: {names}.",
      few: "{written}; pozostają tam {count} misje spoza pliku {input}: {names}.",
      many: "{written}; pozostaje tam {count} misji spoza pliku {input}: {names}.",
      other: "{written}; pozostaje tam {count} misji spoza pliku {input}: {names}.",
    },
    ru: {
      one: "{written}; там остается {count} миссия не из файла {input}: {names}.",
      few: "{written}; там остаются {count} миссии не из файла {input}: {names}.",
      many: "{written}; там остается {count} миссий не из файла {input}: {names}.",
      other: "{written}; там остается {count} миссии не из файла {input}: {names}.",
    },
  },
  missionRun: {
    en: "{first} to {last}",
    de: "{first} bis {last}",
    fr: "{first} à {last}",
    es: "de {first} a {last}",
    pl: "od {first} do {last}",
    ru: "с {first} по {last}",
  },
  missionRunsAnd: {
    en: "{names} and {last}",
    de: "{names} und {last}",
    fr: "{names} et {last}",
    es: "{names} y {last}",
    pl: "{names} i {last}",
    ru: "{names} и {last}",
  },
  missionRunGaps: {
    en: "{first} to {last} with gaps",
    de: "{first} bis {last}, mit Lücken",
    fr: "{first} à {last}, avec des trous",
    es: "de {first} a {last}, con huecos",
    pl: "od {first} do {last}, z lukami",
    ru: "с {first} по {last}, с пропусками",
  },
  folderAtMission: {
    en: "a folder stands at that name, not a mission file",
    de: "unter diesem Namen steht ein Ordner, keine Missionsdatei",
    fr: "un dossier porte ce nom, et non un fichier de mission",
    es: "con ese nombre hay una carpeta, no un archivo de misión",
    pl: "pod tą nazwą jest folder, a nie plik misji",
    ru: "под этим именем находится папка, а не файл миссии",
  },
  folderAtMissionFix: {
    en: "{sentence} Move that folder away or rename it, and write again.",
    de: "{sentence} Verschieben Sie diesen Ordner oder benennen Sie ihn um, und speichern Sie erneut.",
    fr: "{sentence} Déplacez ou renommez ce dossier, puis enregistrez à nouveau.",
    es: "{sentence} Mueve esa carpeta o cámbiale el nombre, y vuelve a guardar.",
    pl: "{sentence} Przenieś ten folder albo zmień jego nazwę i zapisz ponownie.",
    ru: "{sentence} Переместите или переименуйте эту папку и сохраните еще раз.",
  },
  languageLabel: {
    en: "Language",
    de: "Sprache",
    fr: "Langue",
    es: "Idioma",
    pl: "Język",
    ru: "Язык",
  },
};
