/* The cost of one conversion of a small document through the library: a 1 KB document
   converted to html CALLS times on one converter, the output taken and released each time.

     cc bench/call_cost.c -Iinclude -Lbuild -lmivra -o call_cost
     LD_LIBRARY_PATH=build ./call_cost [CALLS]
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <mivra.h>

int main(int argc, char **argv) {
  int calls = argc > 1 ? atoi(argv[1]) : 5000;
  if (calls < 1) calls = 1;
  char doc[1200];
  strcpy(doc, "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\f0\\fs24 ");
  while (strlen(doc) < 1000) strcat(doc, "Hello {\\b world} and more text. ");
  strcat(doc, "}");
  mivra_converter *cv = mivra_new(MIVRA_OPT_NOPICT);
  if (cv == NULL || mivra_set_personality(cv, "html") != MIVRA_OK) return 1;
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int i = 0; i < calls; i++) {
    if (mivra_convert_buffer(cv, doc, strlen(doc)) != MIVRA_OK) return 1;
    size_t length;
    mivra_release(mivra_take_output(cv, &length));
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  double us = ((double)(end.tv_sec - start.tv_sec) * 1e9 + (double)(end.tv_nsec - start.tv_nsec)) / calls / 1e3;
  printf("%zu-byte document, %d calls: %.1f us a call\n", strlen(doc), calls, us);
  mivra_free(cv);
  return 0;
}
