/*
 * Prints the cut-off report of each file named on the command line, one line
 * a file: its base name, the result, then the 19 integers. Written in C
 * against the public header only, as a host application would, and built
 * both for Linux (against libquelvane.so) and for Windows (against
 * quelvane.dll), so that the two builds' reports can be compared line by line.
 *
 *   report_streams FILE...
 *
 * Names are ASCII; they are passed to the library as UTF-16 unchanged.
 */
#include <stdio.h>
#include <string.h>

#include "quelvane.h"

enum { maxPathUnits = 1024, reportSize = 19 };

static int Widen(const char* name, quelvane_char16* wide)
{
    size_t i;
    size_t length = strlen(name);
    if (length >= maxPathUnits) return 0;
    for (i = 0; i <= length; ++i) {
        if ((unsigned char)name[i] >= 0x80) return 0;
        wide[i] = (quelvane_char16)name[i];
    }
    return 1;
}

/* The name after the last separator of either platform. */
static const char* BaseName(const char* name)
{
    const char* base = name;
    for (; *name != 0; ++name) {
        if (*name == '/' || *name == '\\') base = name + 1;
    }
    return base;
}

int main(int argc, char** argv)
{
    int i, k;
    for (i = 1; i < argc; ++i) {
        quelvane_char16 path[maxPathUnits];
        int32_t report[reportSize];
        int32_t result;
        if (!Widen(argv[i], path)) {
            fprintf(stderr, "not an ASCII name: %s\n", argv[i]);
            return 2;
        }
        for (k = 0; k < reportSize; ++k) report[k] = -1;
        result = Quelvane(path, report);
        printf("%s %d", BaseName(argv[i]), (int)result);
        for (k = 0; k < reportSize; ++k) printf(" %d", (int)report[k]);
        printf("\n");
    }
    return 0;
}
