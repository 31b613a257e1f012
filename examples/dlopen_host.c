/* A host that loads the library at run time, as a program would that only
 * knows the library's file name and the symbol process_array.
 *
 *   dlopen_host LIBRARY MATRIX_FILE
 *
 * MATRIX_FILE is in the common substitution-matrix text format: '#' comment
 * lines, a header row of letters, then one row per letter. The 20 amino
 * acids are taken in the order ARNDCQEGHILKMFPSTWYV. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define ALPHABET 20
static const char kOrder[] = "ARNDCQEGHILKMFPSTWYV";

/* Reads the 20 x 20 amino-acid block of `path` into m; 0 on success. */
static int read_matrix(const char *path, double m[ALPHABET * ALPHABET]) {
  FILE *f = fopen(path, "r");
  if (!f) return -1;
  char line[4096], header[64] = {0};
  int ncols = 0, found = 0;
  while (fgets(line, sizeof line, f)) {
    char *tok = strtok(line, " \t\r\n");
    if (!tok || tok[0] == '#') continue;
    if (ncols == 0) { /* header row */
      for (; tok && ncols < 63; tok = strtok(NULL, " \t\r\n")) header[ncols++] = tok[0];
      continue;
    }
    const char *row = strchr(kOrder, tok[0]);
    double values[64];
    int n = 0;
    for (tok = strtok(NULL, " \t\r\n"); tok && n < ncols; tok = strtok(NULL, " \t\r\n"))
      values[n++] = strtod(tok, NULL);
    if (!row || n != ncols) continue;
    for (int c = 0; c < ncols; c++) {
      const char *col = strchr(kOrder, header[c]);
      if (col && *col) {
        m[(row - kOrder) * ALPHABET + (col - kOrder)] = values[c];
        found++;
      }
    }
  }
  fclose(f);
  return found == ALPHABET * ALPHABET ? 0 : -1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s LIBRARY MATRIX_FILE\n", argv[0]);
    return 2;
  }
  double scores[ALPHABET * ALPHABET];
  if (read_matrix(argv[2], scores) != 0) {
    fprintf(stderr, "%s: not a matrix with the 20 amino acids\n", argv[2]);
    return 2;
  }
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  double (*process_array)(const double *, int);
  *(void **)&process_array = dlsym(lib, "process_array");
  if (!process_array) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  double lambda = process_array(scores, ALPHABET * ALPHABET);
  dlclose(lib);
  return lambda > 0 ? 0 : 1;
}
