// The demo page: a document picked or dropped is converted to every built-in personality;
// html is shown rendered (its pictures inline), the others as text, each downloadable.
// ?document=NAME converts a document of the page's own server when the page opens.
import { convertBytes, extension, personalities, version, MivraError } from "../dist/mivra.js";

const FORMATS = {
  html: "HTML",
  md: "Markdown",
  text: "Plain text",
  latex: "LaTeX",
  rtf: "RTF",
  vt: "Terminal text",
};

const $ = (id) => document.getElementById(id);
const state = { name: null, bytes: null, outputs: {}, shown: null };

$("version").textContent = version;

for (const to of Object.keys(FORMATS).filter((f) => personalities.includes(f))) {
  const tab = document.createElement("button");
  tab.type = "button";
  tab.role = "tab";
  tab.id = `tab-${to}`;
  tab.textContent = FORMATS[to];
  tab.disabled = true;
  tab.addEventListener("click", () => show(to));
  $("formats").append(tab);
}

function status(text, failed = false) {
  $("status").textContent = text;
  $("status").classList.toggle("failed", failed);
}

// Converts the document to every format; html and Markdown carry their pictures inline.
function convertAll() {
  const warnings = new Set();
  state.outputs = {};
  const started = performance.now();
  for (const to of Object.keys(FORMATS)) {
    const pictures = to === "html" || to === "md" ? "inline" : "none";
    state.outputs[to] = convertBytes(state.bytes, {
      to,
      name: state.name,
      pictures,
      hiddenText: $("hidden").checked,
      onWarning: (text) => warnings.add(text),
    });
  }
  const milliseconds = Math.round(performance.now() - started);
  status(`${state.name}: ${state.bytes.length.toLocaleString("en")} bytes, converted to ` +
    `${Object.keys(FORMATS).length} formats in ${milliseconds.toLocaleString("en")} ms.`);
  const list = $("warnings").querySelector("ul");
  list.replaceChildren(...[...warnings].map((text) => Object.assign(document.createElement("li"), { textContent: text })));
  $("warnings").querySelector("summary").textContent = `${warnings.size} warning${warnings.size === 1 ? "" : "s"}`;
  $("warnings").hidden = warnings.size === 0;
  for (const tab of $("formats").children) tab.disabled = false;
}

function show(to) {
  state.shown = to;
  for (const tab of $("formats").children) tab.setAttribute("aria-selected", String(tab.id === `tab-${to}`));
  const output = state.outputs[to];
  if (to === "html") {
    $("rendered").srcdoc = new TextDecoder().decode(output);
    $("rendered").hidden = false;
    $("text").hidden = true;
  } else {
    $("text").textContent = new TextDecoder().decode(output);
    $("text").hidden = false;
    $("rendered").hidden = true;
  }
  $("what").textContent = `${FORMATS[to]}, ${output.length.toLocaleString("en")} bytes`;
  $("download").disabled = false;
  const url = new URL(location.href);
  url.searchParams.set("show", to);
  history.replaceState(null, "", url);
}

function load(name, bytes) {
  state.name = name;
  state.bytes = bytes;
  try {
    convertAll();
    show(state.shown ?? "html");
  } catch (error) {
    status(error instanceof MivraError ? `${name}: ${error.message}` : String(error), true);
    for (const tab of $("formats").children) tab.disabled = true;
    $("rendered").hidden = $("text").hidden = true;
    $("download").disabled = true;
    $("what").textContent = "";
  }
}

async function loadFile(file) {
  status(`Reading ${file.name}…`);
  load(file.name, new Uint8Array(await file.arrayBuffer()));
}

$("file").addEventListener("change", () => {
  if ($("file").files.length > 0) loadFile($("file").files[0]);
});
$("hidden").addEventListener("change", () => {
  if (state.bytes !== null) load(state.name, state.bytes);
});

const drop = $("input");
drop.addEventListener("dragover", (event) => {
  event.preventDefault();
  drop.classList.add("over");
});
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (event) => {
  event.preventDefault();
  drop.classList.remove("over");
  const file = event.dataTransfer.files[0];
  if (file) loadFile(file);
});

$("download").addEventListener("click", () => {
  const to = state.shown;
  const type = to === "html" ? "text/html" : "text/plain";
  const blob = new Blob([state.outputs[to]], { type: `${type};charset=utf-8` });
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = state.name.replace(/\.rtf$/i, "") + extension({ to });
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
});

status("Ready: pick or drop an RTF document.");
const params = new URLSearchParams(location.search);
state.shown = FORMATS[params.get("show")] ? params.get("show") : null;
const asked = params.get("document");
if (asked) {
  const url = new URL(asked, location.href);
  if (url.origin === location.origin) {
    status(`Reading ${asked}…`);
    const response = await fetch(url);
    if (response.ok) load(url.pathname.split("/").pop(), new Uint8Array(await response.arrayBuffer()));
    else status(`${asked}: ${response.status} ${response.statusText}`, true);
  }
}
