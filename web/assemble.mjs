// Makes tavrelin.html: the page's template with its styles, its icon, the WebAssembly module,
// the split worker, the ZIP writer and the page's script written into it, so that one file
// opened from disk is the whole page. Its elements marked data-words="key" get the English of
// that sentence of words.js (beside PAGE_JS), which the page's script says again in the
// player's language, and data-words-label="key" the same as their aria-label.
//
//   node assemble.mjs TEMPLATE STYLE ICON_SVG WASM_JS SPLIT_WORKER_JS ZIP_JS PAGE_JS OUTPUT
//
// PAGE_JS is a JavaScript module whose parts are modules beside it, imported by name
// (import { name } from "./part.js"). The page's policy lets it load no script, not even
// its own parts, so they go into its one module script: each part, before the parts that
// import it, as a function's scope of its own that gives its exports.
import { readFileSync, writeFileSync } from "node:fs";
import { basename, dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { parse } from "acorn";

const [template, style, icon, wasm, worker, zip, page, output] = process.argv.slice(2);
const read = (path) => readFileSync(path, "utf8");

// The name a part's exports go by in the page's script.
const partName = (path) => `part_${basename(path, ".js").replace(/\W/g, "_")}`;

// The page's module and its parts as one module's source.
function inline(entry) {
  const done = new Map();
  const order = [];
  const visit = (path, importer) => {
    if (done.has(path)) {
      if (done.get(path) === "visiting") {
        throw new Error(`${importer} and ${path} import each other`);
      }
      return;
    }
    done.set(path, "visiting");
    const text = read(path);
    const edits = [];
    const exported = [];
    for (const node of parse(text, { ecmaVersion: "latest", sourceType: "module" }).body) {
      const fail = (what) => {
        throw new Error(`${path}: ${what} is not something assemble.mjs inlines`);
      };
      if (node.type === "ImportDeclaration") {
        const from = node.source.value;
        if (!from.startsWith("./") || node.specifiers.some((s) => s.type !== "ImportSpecifier")) {
          fail(`import from ${from}`);
        }
        const part = join(dirname(path), from);
        visit(part, path);
        const names = node.specifiers.map((s) => (s.imported.name === s.local.name ? s.local.name : `${s.imported.name}: ${s.local.name}`));
        edits.push([node.start, node.end, `const { ${names.join(", ")} } = ${partName(part)};`]);
      } else if (node.type === "ExportNamedDeclaration") {
        if (node.source || !node.declaration) {
          fail("an export list");
        }
        const declaration = node.declaration;
        if (declaration.type === "VariableDeclaration") {
          // A part's importers get its exports' values once, so an export never changes.
          if (declaration.kind !== "const") {
            fail(`an exported ${declaration.kind}`);
          }
          for (const declarator of declaration.declarations) {
            if (declarator.id.type !== "Identifier") {
              fail("an exported pattern");
            }
            exported.push(declarator.id.name);
          }
        } else {
          exported.push(declaration.id.name);
        }
        edits.push([node.start, declaration.start, ""]);
      } else if (node.type.startsWith("Export")) {
        fail(node.type);
      }
    }
    let body = text;
    for (const [start, end, replacement] of edits.reverse()) {
      body = body.slice(0, start) + replacement + body.slice(end);
    }
    if (path === entry) {
      if (exported.length > 0) {
        fail("an export from the page's own module");
      }
      order.push(`// ${basename(path)}\n${body}`);
    } else {
      order.push(`// ${basename(path)}\nconst ${partName(path)} = (() => {\n${body}\nreturn { ${exported.join(", ")} };\n})();\n`);
    }
    done.set(path, "done");
  };
  visit(entry, null);
  return order.join("\n");
}

// The page's sentences in English, for whoever reads it without its script; "<code>" is kept.
const { languages, render, sentences } = await import(pathToFileURL(resolve(dirname(page), "words.js")).href);
const english = (key, where) => {
  if (!Object.hasOwn(sentences, key)) {
    throw new Error(`${where}: words.js has no sentence "${key}"`);
  }
  return render(key, {}, "en");
};
const escape = (text) => text.replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;").replaceAll('"', "&quot;");
const htmlOf = (text) => escape(text).replace(/&lt;(\/?)code&gt;/g, "<$1code>");
function withWords(html) {
  let filled = 0;
  const marked = html.match(/\sdata-words="/g)?.length ?? 0;
  html = html.replace(/<(\w+)([^>]*\sdata-words="(\w+)"[^>]*)><\/\1>/g, (element, tag, attributes, key) => {
    filled += 1;
    return `<${tag}${attributes}>${htmlOf(english(key, template))}</${tag}>`;
  });
  if (filled !== marked) {
    throw new Error(`${template}: an element marked data-words is not empty, or not closed where it opens`);
  }
  return html
    .replace(/\sdata-words-label="(\w+)"/g, (attribute, key) => `${attribute} aria-label="${escape(english(key, template))}"`);
}

// Inside a <script> element, only "</script" could end it early.
const script = (text) => text.replaceAll("</script", "<\\/script");
const parts = {
  "/*@STYLE@*/": read(style),
  "/*@TAVRELIN_WASM@*/": script(read(wasm)),
  "/*@SPLIT_WORKER@*/": script(read(worker)),
  "/*@ICON@*/": `data:image/svg+xml;base64,${Buffer.from(read(icon)).toString("base64")}`,
  "/*@ZIP@*/": script(read(zip)),
  "/*@PAGE@*/": script(inline(page)),
  "/*@LANGUAGES@*/": Object.entries(languages)
    .map(([lang, name]) => `<option value="${lang}" lang="${lang}">${name}</option>`)
    .join("\n"),
};
let html = withWords(read(template));
for (const [placeholder, text] of Object.entries(parts)) {
  if (!html.includes(placeholder)) {
    throw new Error(`${template} has no ${placeholder}`);
  }
  html = html.replaceAll(placeholder, () => text);
}
writeFileSync(output, html);
