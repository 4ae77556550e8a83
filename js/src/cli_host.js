// The program in Node: it sees the environment of the Node process; its standard streams
// are terminals only when Node's are; a reader that closes the pipe early ends it quietly,
// as the broken-pipe signal ends the native program (Node ignores that signal, so the
// status is the one a shell shows for it, 141); and its own file is the package's
// bin/mivra (so that its data folder is the package's share/mivra, as an installed
// program's is ../share/mivra).
Module["preRun"] = [function () {
  const path = require("path");
  const program = path.join(__dirname, "..", "bin", "mivra");
  const readlink = FS.readlink;
  FS.readlink = function (name) {
    return name === "/proc/self/exe" ? program : readlink.apply(FS, arguments);
  };
  const createStandardStreams = FS.createStandardStreams;
  FS.createStandardStreams = function () {
    createStandardStreams.apply(FS, arguments);
    for (let fd = 0; fd < 3; ++fd) if (FS.streams[fd]) FS.streams[fd].tty = require("tty").isatty(fd);
  };
  const write = FS.write;
  FS.write = function (stream) {
    try {
      return write.apply(FS, arguments);
    } catch (error) {
      if (error instanceof FS.ErrnoError && error.errno === ERRNO_CODES.EPIPE) process.exit(128 + 13);
      throw error;
    }
  };
  Object.assign(ENV, process.env);
}];
