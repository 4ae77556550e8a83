/* Converts the RTF file named on the command line to standard output through the
   library: the personality is the second argument ("html" when there is none).

     cc examples/embed.c $(pkg-config --cflags --libs mivra) -o embed
     ./embed examples/sample.rtf text
*/
#include <stdio.h>

#include <mivra.h>

static int write_stdout(const char *bytes, size_t length, void *user) {
  (void)user;
  return fwrite(bytes, 1, length, stdout) == length ? 0 : 1;
}

static void print_message(const char *text, void *user) {
  (void)user;
  fprintf(stderr, "%s\n", text);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE.rtf [personality]\n", argv[0]);
    return 2;
  }
  mivra_converter *cv = mivra_new(0);
  if (cv == NULL) return 1;
  mivra_set_message_callback(cv, print_message, NULL);
  int status = mivra_set_personality(cv, argc > 2 ? argv[2] : "html");
  if (status == MIVRA_OK) {
    mivra_set_output(cv, write_stdout, NULL);
    status = mivra_convert_file(cv, argv[1]);
  }
  if (status != MIVRA_OK) fprintf(stderr, "%s\n", mivra_message(cv));
  mivra_free(cv);
  return status;
}
