
// The package's interface over the library. This part of the module runs once, when the
// module is loaded: it instantiates the WebAssembly (the top-level await below), so that
// every function it exports is synchronous and ready.

const core = await createMivraCore();

const OPT_NOPICT = 1;
const OPTION_BITS = {
  noremap: 2,
  inline: 4,
  simple: 8,
  debug: 16,
  dump: 32,
  hiddenText: 64,
  verbose: 128,
};
const USAGE = 253;
const NOT_READ = 10;
const FAILED = 1;

/** The personalities built into the package, by name. */
export const personalities = Object.freeze(["html", "text", "vt", "latex", "rtf", "md"]);

/** The library's version. */
export const version = core.UTF8ToString(core._mivra_version());

/** A conversion that failed: status is the program's exit status (1, 10 or 253). */
export class MivraError extends Error {
  constructor(status, message) {
    super(message);
    this.name = "MivraError";
    this.status = status;
  }
}

const KNOWN_OPTIONS = new Set(["to", "name", "pictures", "personality", "onWarning", ...Object.keys(OPTION_BITS)]);

function usage(message) {
  return new MivraError(USAGE, message);
}

// The document's bytes: a Uint8Array (or any view of bytes), an ArrayBuffer, or the RTF
// text as a string of ASCII characters.
function documentBytes(input) {
  if (typeof input === "string") {
    if (/[^\x00-\x7f]/.test(input)) {
      throw usage(
        "convert() takes a string only when it is RTF text in ASCII, and this one holds other " +
          "characters: pass the document's bytes (a Uint8Array or an ArrayBuffer) instead, " +
          "since an RTF document is bytes in its own code pages");
    }
    const bytes = new Uint8Array(input.length);
    for (let i = 0; i < input.length; ++i) bytes[i] = input.charCodeAt(i);
    return bytes;
  }
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw usage(`convert() takes the document as a Uint8Array, an ArrayBuffer or a string, not ${describe(input)}`);
}

function describe(value) {
  if (value === null) return "null";
  if (typeof value === "object") return value.constructor ? `a ${value.constructor.name}` : "an object";
  return `a ${typeof value}`;
}

function checkOptions(options) {
  if (options === undefined || options === null) return {};
  if (typeof options !== "object") throw usage(`the options are an object, not ${describe(options)}`);
  for (const key of Object.keys(options)) {
    if (!KNOWN_OPTIONS.has(key)) {
      throw usage(`unknown option '${key}' (the options are ${[...KNOWN_OPTIONS].join(", ")})`);
    }
  }
  const { to, name, pictures, personality, onWarning } = options;
  if (to !== undefined && to !== null && !personalities.includes(to)) {
    throw new MivraError(FAILED,
      `unknown personality '${to}': the package has ${personalities.join(", ")}; ` +
        "give the text of a personality file of your own as the personality option");
  }
  if (name !== undefined && name !== null && typeof name !== "string") throw usage("the name option is a string");
  if (personality !== undefined && personality !== null && typeof personality !== "string" &&
      !(Array.isArray(personality) && personality.every((text) => typeof text === "string"))) {
    throw usage("the personality option is the text of a personality file (a string), or an array of them");
  }
  if (pictures !== undefined && pictures !== null && pictures !== "none" && pictures !== "inline" &&
      typeof pictures !== "function") {
    throw usage("the pictures option is \"none\", \"inline\" or a function(name, type, data)");
  }
  if (onWarning !== undefined && onWarning !== null && typeof onWarning !== "function") {
    throw usage("the onWarning option is a function(text)");
  }
  return options;
}

function optionBits(options) {
  let bits = 0;
  for (const [key, bit] of Object.entries(OPTION_BITS)) if (options[key]) bits |= bit;
  const pictures = options.pictures ?? "none";
  if (pictures === "none") bits |= OPT_NOPICT;
  return bits;
}

// Converters with their personalities loaded, kept for the next call; a few of them, the
// least recently used one given up first.
const KEPT_CONVERTERS = 8;
const converters = new Map();

function cString(text) {
  const bytes = new TextEncoder().encode(text);
  const pointer = core._malloc(bytes.length + 1);
  core.HEAPU8.set(bytes, pointer);
  core.HEAPU8[pointer + bytes.length] = 0;
  return { pointer, length: bytes.length };
}

function withCString(text, use) {
  const s = cString(text);
  try {
    return use(s.pointer, s.length);
  } finally {
    core._free(s.pointer);
  }
}

function failure(cv, status) {
  return new MivraError(status, core.UTF8ToString(core._mivra_message(cv)));
}

function converterFor(options) {
  const to = options.to ?? null;
  const texts = options.personality === undefined || options.personality === null ? []
    : [options.personality].flat();
  const key = JSON.stringify([to, texts]);
  let cv = converters.get(key);
  if (cv !== undefined) {
    converters.delete(key);
    converters.set(key, cv);
    return cv;
  }
  cv = core._mivra_new(0);
  if (cv === 0) throw new MivraError(FAILED, "out of memory");
  try {
    if (to !== null || texts.length === 0) {
      const status = withCString(to ?? "html", (p) => core._mivra_set_personality(cv, p));
      if (status !== 0) throw failure(cv, status);
    }
    for (const text of texts) {
      const status = withCString(text, (p, n) => core._mivra_load_personality_text(cv, p, n));
      if (status !== 0) throw failure(cv, status);
    }
  } catch (error) {
    core._mivra_free(cv);
    throw error;
  }
  converters.set(key, cv);
  if (converters.size > KEPT_CONVERTERS) {
    const [oldest, old] = converters.entries().next().value;
    converters.delete(oldest);
    core._mivra_free(old);
  }
  return cv;
}

// The pictures of a conversion and its messages, collected while the library runs; the
// caller's functions are called after it returns, never from inside it.
let collected = null;
core.mivraMessage = (text) => collected.messages.push(text);
core.mivraPicture = (name, type, data) => {
  collected.pictures.push({ name, type, data });
  return 0;
};

const INLINE_FOLDER = "/mivra-inline";

// A name for the inline pictures that the output cannot hold by chance: it depends on the
// document's bytes (so the output stays a function of the document and the options).
function inlinePrefix(bytes) {
  let a = 0x811c9dc5;
  let b = 0x01000193;
  for (let i = 0; i < bytes.length; ++i) {
    a = Math.imul(a ^ bytes[i], 0x01000193);
    b = Math.imul(b ^ bytes[i], 0x5bd1e995) ^ (b >>> 15);
  }
  const hex = (n) => (n >>> 0).toString(16).padStart(8, "0");
  return `${INLINE_FOLDER}/p${hex(a)}${hex(b)}x`;
}

const MIME_TYPES = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  bmp: "image/bmp",
  svg: "image/svg+xml",
  wmf: "image/wmf",
  emf: "image/emf",
  pict: "image/x-pict",
  pdf: "application/pdf",
};

const BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

function base64(data) {
  const parts = [];
  let line = "";
  let i = 0;
  for (; i + 2 < data.length; i += 3) {
    const n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    line += BASE64[n >> 18] + BASE64[(n >> 12) & 63] + BASE64[(n >> 6) & 63] + BASE64[n & 63];
    if (line.length >= 65536) {
      parts.push(line);
      line = "";
    }
  }
  if (i < data.length) {
    const n = (data[i] << 16) | ((i + 1 < data.length ? data[i + 1] : 0) << 8);
    line += BASE64[n >> 18] + BASE64[(n >> 12) & 63] +
      (i + 1 < data.length ? BASE64[(n >> 6) & 63] : "=") + "=";
  }
  parts.push(line);
  return parts.join("");
}

function dataUrl(picture) {
  const type = MIME_TYPES[picture.type.toLowerCase()] ?? "application/octet-stream";
  return `data:${type};base64,${base64(picture.data)}`;
}

// Replaces every occurrence of each picture's link in the output's bytes by its data: URL.
function inlineLinks(output, pictures) {
  if (pictures.length === 0) return output;
  const encoder = new TextEncoder();
  let result = output;
  for (const picture of pictures) {
    const link = encoder.encode(picture.name);
    const url = encoder.encode(dataUrl(picture));
    const pieces = [];
    let start = 0;
    let total = 0;
    for (let at = indexOfBytes(result, link, 0); at >= 0; at = indexOfBytes(result, link, start)) {
      pieces.push(result.subarray(start, at), url);
      total += at - start + url.length;
      start = at + link.length;
    }
    if (pieces.length === 0) continue;
    pieces.push(result.subarray(start));
    total += result.length - start;
    const joined = new Uint8Array(total);
    let offset = 0;
    for (const piece of pieces) {
      joined.set(piece, offset);
      offset += piece.length;
    }
    result = joined;
  }
  return result;
}

function indexOfBytes(haystack, needle, from) {
  const first = needle[0];
  for (let at = haystack.indexOf(first, from); at >= 0 && at + needle.length <= haystack.length;
    at = haystack.indexOf(first, at + 1)) {
    let k = 1;
    while (k < needle.length && haystack[at + k] === needle[k]) ++k;
    if (k === needle.length) return at;
  }
  return -1;
}

function notRtfMessage(text, name) {
  const label = name ?? "the document";
  return text === `Warning: ${label} does not begin with {\\rtf; it may not be an RTF document`;
}

// Runs one conversion; returns the output's bytes (a copy owned by the caller).
function run(input, options) {
  const bytes = documentBytes(input);
  options = checkOptions(options);
  if (collected !== null) throw usage("convert() was called while a conversion was running");
  const cv = converterFor(options);
  const pictures = options.pictures ?? "none";
  const name = options.name ?? null;
  const batch = (collected = { messages: [], pictures: [] });
  let status;
  let output = new Uint8Array(0);
  try {
    core._mivra_set_options(cv, optionBits(options));
    if (name === null) core._mivra_set_document_name(cv, 0);
    else withCString(name, (p) => core._mivra_set_document_name(cv, p));
    core._mivra_js_connect(cv, typeof pictures === "function" ? 1 : 0);
    if (pictures === "inline") {
      withCString(INLINE_FOLDER, (folder) =>
        withCString(inlinePrefix(bytes), (prefix) => core._mivra_js_picture_folder(cv, folder, prefix)));
    } else {
      withCString("", (prefix) => core._mivra_set_picture_prefix(cv, prefix));
    }
    const pointer = core._malloc(bytes.length || 1);
    core.HEAPU8.set(bytes, pointer);
    status = core._mivra_convert_buffer(cv, pointer, bytes.length);
    core._free(pointer);
    if (pictures === "inline") withCString(INLINE_FOLDER, (folder) => core._mivra_js_deliver_folder(folder));
    if (status === 0) {
      const lengthPointer = core._malloc(4);
      const kept = core._mivra_take_output(cv, lengthPointer);
      const length = core.HEAPU32[lengthPointer >> 2];
      core._free(lengthPointer);
      if (kept !== 0) output = core.HEAPU8.slice(kept, kept + length);
      core._mivra_release(kept);
    }
  } finally {
    collected = null;
  }
  const notRtf = batch.messages.find((text) => notRtfMessage(text, name));
  if (options.onWarning) for (const text of batch.messages) if (text !== notRtf) options.onWarning(text);
  if (status !== 0) throw failure(cv, status);
  if (notRtf !== undefined) {
    throw new MivraError(NOT_READ, `${name ?? "the input"} is not an RTF document: it does not begin with {\\rtf`);
  }
  if (pictures === "inline") return inlineLinks(output, batch.pictures);
  if (typeof pictures === "function") {
    for (const picture of batch.pictures) pictures(picture.name, picture.type, picture.data);
  }
  return output;
}

/**
 * Converts an RTF document to the text of a personality (html unless options.to says
 * otherwise) and returns it as a string.
 */
export function convert(input, options) {
  return new TextDecoder("utf-8").decode(run(input, options));
}

/** As convert(), but returns the output's bytes (with noremap they need not be UTF-8). */
export function convertBytes(input, options) {
  return run(input, options);
}

/** The file extension of a personality's output (".html", ".txt" ...; ".out" when it names none). */
export function extension(options) {
  options = checkOptions(options);
  return core.UTF8ToString(core._mivra_file_extension(converterFor(options)));
}

export default { convert, convertBytes, extension, MivraError, personalities, version };
