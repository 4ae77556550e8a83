/* Mivra: RTF documents to the text and markup of an output personality.

   A converter holds everything one conversion needs; it is reused for the next document
   and is used by one thread at a time (distinct converters run on distinct threads at
   once). Every function is safe to call with any argument: a null converter gives
   MIVRA_ERROR_USAGE, or does nothing.

   Callbacks (writer, picture, message) run inside the call that converts or loads a
   personality. On their own converter they may call only mivra_status, mivra_message,
   mivra_file_extension and mivra_version; any other call on it (feed, finish, convert,
   a setting, take_output, reset, free) is refused: it returns MIVRA_ERROR_USAGE (or does
   nothing), and the call that ran the callback then ends with MIVRA_ERROR_USAGE and a
   message naming the refused function. Calls on other converters are free.

     mivra_converter *cv = mivra_new(MIVRA_OPT_NOPICT);
     mivra_set_personality(cv, "text");
     mivra_set_output(cv, my_write, my_file);
     int status = mivra_convert_file(cv, "letter.rtf");
     if (status != 0) fprintf(stderr, "%s\n", mivra_message(cv));
     mivra_free(cv);
*/
#ifndef MIVRA_H
#define MIVRA_H

#include <stddef.h>
#include <stdio.h>

#ifndef MIVRA_API
#if defined(MIVRA_BUILDING) && defined(__GNUC__)
#define MIVRA_API __attribute__((visibility("default")))
#else
#define MIVRA_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define MIVRA_VERSION "0.21.0"

/* Statuses: the program's exit statuses. */
#define MIVRA_OK 0
#define MIVRA_ERROR_FAILED 1     /* output, picture folder, personality or memory */
#define MIVRA_ERROR_DOCUMENT 10  /* the document cannot be read */
#define MIVRA_ERROR_USAGE 253    /* a wrong call: a null argument, options after feeding */

/* Option bits for mivra_new and mivra_set_options; each is a command-line option. */
#define MIVRA_OPT_NOPICT (1u << 0)      /* --nopict: no picture files, no picture links */
#define MIVRA_OPT_NOREMAP (1u << 1)     /* --noremap: 8-bit text is not remapped */
#define MIVRA_OPT_INLINE (1u << 2)      /* --inline: no document head and tail */
#define MIVRA_OPT_SIMPLE (1u << 3)      /* --simple: no font changes */
#define MIVRA_OPT_DEBUG (1u << 4)       /* --debug: comments on what the engine does */
#define MIVRA_OPT_DUMP (1u << 5)        /* --dump: the word tree instead of a conversion */
#define MIVRA_OPT_HIDDEN_TEXT (1u << 6) /* --hidden-text: hidden text is kept */
#define MIVRA_OPT_VERBOSE (1u << 7)     /* --verbose: notes on the conversion as messages */

typedef struct mivra_converter mivra_converter;

/* Receives converted bytes; returns 0 to go on, non-zero to stop the conversion (which
   then ends with MIVRA_ERROR_FAILED). Without a writer the output is kept for
   mivra_take_output. */
typedef int (*mivra_write_fn)(const char *bytes, size_t length, void *user);
/* Receives each picture file the document holds: its name as the output links it
   ("pict001.png"), its type (the file extension: "png", "jpg", "svg", "wmf" ...) and its
   bytes. Returns 0 to go on, non-zero to stop the conversion. */
typedef int (*mivra_picture_fn)(const char *name, const char *type, const unsigned char *bytes,
                                size_t length, void *user);
/* Receives each warning and note of a conversion as the program prints it on standard
   error, one line without its line feed ("Warning: ..."). The library prints nothing. */
typedef void (*mivra_message_fn)(const char *text, void *user);

MIVRA_API const char *mivra_version(void);

/* A converter with the options (MIVRA_OPT_ bits) and no personality yet: without one, a
   conversion uses the installed "html" (which the next personality loaded does not build
   on). Null when memory runs out. */
MIVRA_API mivra_converter *mivra_new(unsigned options);
MIVRA_API void mivra_free(mivra_converter *cv);

/* Settings, read at the start of each conversion: they may change between documents,
   not while one is fed (MIVRA_ERROR_USAGE). */
MIVRA_API int mivra_set_options(mivra_converter *cv, unsigned options);
/* The data folder: the installed personalities ("outputs/") and character maps
   ("charmaps/"). By default the share/mivra folder of the library's own installation,
   found from where the library file is (share/mivra beside it, as in a build folder or a
   package that carries the library, or else the installed data folder relative to the
   library's folder); never from the program that loads the library. Null: the default. */
MIVRA_API int mivra_set_data_folder(mivra_converter *cv, const char *folder);
/* The folders searched for personality files by path, separated by ':' (the program's -P);
   by default the data folder's "outputs/". */
MIVRA_API int mivra_set_search_path(mivra_converter *cv, const char *folders);
/* Personalities load in the order given, each one's tags over the last one's, like the
   program's options --NAME and -t FILE. By installed name ("html", "text", "vt",
   "latex", "rtf", "md"): built into the library, or the file of that name in the installed
   folder when there is one. By path: a file, as given or below a search-path folder.
   From text: the contents of a personality file. A failure returns MIVRA_ERROR_FAILED with
   its message (an unknown installed name: the names there are; a file: that it does not
   exist, or why it cannot be read) and leaves the converter as it was. */
MIVRA_API int mivra_set_personality(mivra_converter *cv, const char *name);
MIVRA_API int mivra_load_personality_file(mivra_converter *cv, const char *path);
MIVRA_API int mivra_load_personality_text(mivra_converter *cv, const char *text, size_t length);
/* Forgets the personalities loaded, so that the next one starts from no tags (and a
   conversion without one uses "html" again). */
MIVRA_API int mivra_clear_personality(mivra_converter *cv);
/* The file extension of the personality's output (".html", ".txt" ...; ".out" when the
   personality names none); "html"'s without a personality. Asking loads nothing. */
MIVRA_API const char *mivra_file_extension(mivra_converter *cv);

/* Where the output goes: a writer, or (write null) a buffer for mivra_take_output. */
MIVRA_API int mivra_set_output(mivra_converter *cv, mivra_write_fn write, void *user);
/* The name of the output file, when there is one: the html title's fallback is the input
   name, and picture files go beside the output file and are linked relative to it. Null
   for standard output (pictures in the working folder). */
MIVRA_API int mivra_set_output_name(mivra_converter *cv, const char *path);
/* Picture files: folder and name prefix as the program's --picture-prefix (null: "pict"
   beside the output file); or every picture to a callback (null: files again). */
MIVRA_API int mivra_set_picture_prefix(mivra_converter *cv, const char *prefix);
MIVRA_API int mivra_set_picture_callback(mivra_converter *cv, mivra_picture_fn picture, void *user);
/* Warnings and notes: to the callback (null: dropped). */
MIVRA_API int mivra_set_message_callback(mivra_converter *cv, mivra_message_fn message, void *user);
/* The document's name: the html title's fallback, and how messages name a document given
   as a buffer or stream. Null: none; messages then say "the document" (or "standard
   input" for a conversion of stdin). */
MIVRA_API int mivra_set_document_name(mivra_converter *cv, const char *name);

/* A document in chunks of any size, then the end of it. The converter keeps the bytes and
   converts at mivra_finish, which returns the status; mivra_finish without a document fed
   (a second one, say) is MIVRA_ERROR_USAGE. */
MIVRA_API int mivra_feed(mivra_converter *cv, const char *bytes, size_t length);
MIVRA_API int mivra_finish(mivra_converter *cv);
/* A whole document in one call. A file that cannot be opened or read is
   MIVRA_ERROR_DOCUMENT; like the program, "NAME.rtf" is tried when NAME is not there, and
   NAME becomes the document name. A null path is MIVRA_ERROR_USAGE ("-" is standard
   input, as for the program). */
MIVRA_API int mivra_convert_buffer(mivra_converter *cv, const char *bytes, size_t length);
MIVRA_API int mivra_convert_file(mivra_converter *cv, const char *path);
/* A document read from an open stream to its end (the stream stays open); the document
   name is the one set with mivra_set_document_name. */
MIVRA_API int mivra_convert_stream(mivra_converter *cv, FILE *input);

/* The output kept by a conversion without a writer, handed over: the caller releases it
   with mivra_release. It ends with a zero byte that *length does not count. Null when
   there is none: every conversion call drops the output not taken before it, and a
   conversion that fails keeps none. */
MIVRA_API char *mivra_take_output(mivra_converter *cv, size_t *length);
MIVRA_API void mivra_release(void *block);

/* The status of the last conversion or setting, and its message ("" for none): the text the
   program prints before it exits with that status, without the line feed. Valid until the
   next call on the converter. */
MIVRA_API int mivra_status(const mivra_converter *cv);
MIVRA_API const char *mivra_message(const mivra_converter *cv);

/* Forgets a document fed but not finished and the last status; settings stay. */
MIVRA_API void mivra_reset(mivra_converter *cv);

#ifdef __cplusplus
}
#endif

#endif
