// Node loads this file as an ES module, where the CommonJS names the WebAssembly loader
// uses (require, __dirname) do not exist: they are made from import.meta.url. Browsers
// skip this.
const mivraInNode = typeof process === "object" && typeof process.versions === "object" &&
  typeof process.versions.node === "string";
const require = mivraInNode
  ? (await import(/* webpackIgnore: true */ "node:module")).createRequire(import.meta.url)
  : undefined;
const __dirname = mivraInNode ? require("node:path").dirname(require("node:url").fileURLToPath(import.meta.url)) : "";
