// Mivra: RTF documents to the text and markup of an output personality, in Node and in
// browsers. The module loads its WebAssembly when it is imported (a top-level await), so
// every function below is synchronous.

/** The personalities built into the package. */
export type Personality = "html" | "text" | "vt" | "latex" | "rtf" | "md";

/**
 * Receives each picture of the document after the conversion: its file name as the
 * output links it ("pict001.png"), its type (the file extension: "png", "jpg", "wmf" ...)
 * and its bytes.
 */
export type PictureCallback = (name: string, type: string, data: Uint8Array) => void;

export interface ConvertOptions {
  /** The built-in personality to convert to; "html" when neither this nor personality is given. */
  to?: Personality;
  /**
   * The text of a personality file of your own, or several loaded in order, each one's
   * tags over the last one's (as the program's -t FILE options). With `to` as well, they
   * are loaded over that personality (as --NAME followed by -t FILE).
   */
  personality?: string | readonly string[];
  /** The document's name, as the program takes it from a file name (html's title when the document has none). */
  name?: string;
  /**
   * "none" (the default): no pictures and no links to them (the program's --nopict);
   * "inline": each picture in the output as a data: URL where the personality links it;
   * a function: receives each picture, linked by its file name.
   */
  pictures?: "none" | "inline" | PictureCallback;
  /** Receives each warning and note of the conversion (one line of text). */
  onWarning?: (text: string) => void;
  /** Keep hidden text (\v), which is otherwise left out (--hidden-text). */
  hiddenText?: boolean;
  /** Copy the document's bytes as they are, without code-page conversion (--noremap); see convertBytes. */
  noremap?: boolean;
  /** No document frame (document, header and body tags) and no document information (--inline). */
  inline?: boolean;
  /** No background colours (--simple). */
  simple?: boolean;
  /** Comments about what the converter does in the output (--debug). */
  debug?: boolean;
  /** The parsed word tree instead of a conversion (--dump). */
  dump?: boolean;
  /** Notes on the conversion to onWarning (--verbose). */
  verbose?: boolean;
}

/** A document given as bytes, or as RTF text in ASCII. */
export type DocumentInput = Uint8Array | ArrayBuffer | ArrayBufferView | string;

/**
 * Converts an RTF document and returns the output as a string. A string input is the RTF
 * text itself and must be ASCII (anything else throws: pass the bytes). A document that
 * does not begin with {\rtf throws (status 10).
 * @throws MivraError
 */
export function convert(input: DocumentInput, options?: ConvertOptions): string;

/** As convert(), but returns the output's bytes (with noremap they need not be UTF-8). */
export function convertBytes(input: DocumentInput, options?: ConvertOptions): Uint8Array;

/** The file extension of a personality's output: ".html", ".txt", ".tex", ".rtf", ".md"; ".out" when it names none. */
export function extension(options?: Pick<ConvertOptions, "to" | "personality">): string;

/** A conversion that failed. */
export class MivraError extends Error {
  /** The program's exit status for it: 1 (personality or output), 10 (the document cannot be read), 253 (a wrong call). */
  readonly status: number;
  constructor(status: number, message: string);
}

/** The built-in personalities' names. */
export const personalities: readonly Personality[];

/** The version of the converter. */
export const version: string;

declare const mivra: {
  convert: typeof convert;
  convertBytes: typeof convertBytes;
  extension: typeof extension;
  MivraError: typeof MivraError;
  personalities: typeof personalities;
  version: typeof version;
};
export default mivra;
