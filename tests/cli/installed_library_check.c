/* A host program built against the installed library through pkg-config:
 * prints the result and the 19 report values of Quelvane for one file whose
 * path is ASCII. */
#include <quelvane.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    quelvane_char16 path[4096];
    int32_t report[19];
    size_t length;
    size_t i;
    if (argc != 2 || (length = strlen(argv[1])) >= sizeof path / sizeof path[0]) return 2;
    for (i = 0; i <= length; ++i) {
        if ((unsigned char)argv[1][i] > 0x7F) return 2;
        path[i] = (quelvane_char16)argv[1][i];
    }
    printf("%d", (int)Quelvane(path, report));
    for (i = 0; i < 19; ++i) printf(" %d", (int)report[i]);
    printf("\n");
    return 0;
}
