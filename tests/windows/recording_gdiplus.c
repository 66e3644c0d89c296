/*
 * A stand-in gdiplus.dll that records every flat-interface call quelvane.dll
 * makes, with its arguments, one line a call, in the file gdiplus-calls.log
 * of the working directory. It draws nothing; it hands out objects that
 * name their kind (and a brush its colour), a bitmap with real pixel memory
 * to lock, and an encoder list of two: PNG first, then JPEG.
 *
 * Failures to act out are asked for through the environment variable
 * RECORDING_GDIPLUS_FAIL: "create" (no bitmap), "lock" (no lock), "save"
 * (every save fails), "first-save" (the first save of each bitmap fails),
 * "encoders" (an empty encoder list), "fonts" (no generic font family).
 * Font families of a name are never found, except with "named-font".
 *
 * Built with --kill-at, so that the stdcall functions are exported under
 * their plain names, as the real DLL's are.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int GpStatus;
enum { Ok = 0, GenericError = 1, InvalidParameter = 2, OutOfMemory = 3, Win32Error = 7, FontFamilyNotFound = 14 };

typedef struct {
    INT X, Y, Width, Height;
} GpRect;
typedef struct {
    float X, Y, Width, Height;
} GpRectF;
/* Filled by GdipBitmapLockBits so that Scan0 points straight into the bitmap's own pixel memory
   rather than a copy: whatever the caller writes through it lands in the bitmap at once, and
   GdipBitmapUnlockBits has nothing to copy back. */
typedef struct {
    UINT Width;
    UINT Height;
    INT Stride;
    INT PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
} BitmapData;
/* GdipGetImageEncoders fills only Clsid and MimeType; memset leaves every other field zero or
   null. */
typedef struct {
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
} ImageCodecInfo;

/* Every handle given out is one of these. Name prints `name` in the log, and Make formats it, cut
   to 31 characters. Only bitmaps set width, height and pixels; the other objects keep zero and
   null. */
typedef struct {
    char name[32];
    int width, height;
    UINT32* pixels;
} Object;

#define API __declspec(dllexport) GpStatus WINAPI

static const CLSID pngClsid = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
static const CLSID jpegClsid = {0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
/* One static object returned by every GdipGetGenericFontFamilySansSerif call. Unmake skips it, so
   deleting it never frees static storage. */
static Object genericFamily = {"family(generic)", 0, 0, NULL};
/* A single counter for the whole DLL, reset when a bitmap is created. With "first-save", the first
   save after each creation fails, whichever bitmap is saved. */
static int savesOfThisBitmap = 0;

/* True only when the variable holds exactly `what`. It is read again at each call. An unset
   variable gives length 0, and a value of 64 characters or more gives the needed size; both count
   as false. */
static int Failing(const char* what)
{
    char value[64];
    DWORD length = GetEnvironmentVariableA("RECORDING_GDIPLUS_FAIL", value, sizeof value);
    return length > 0 && length < sizeof value && strcmp(value, what) == 0;
}

/* The file is opened in append mode for each line and closed straight after, so each line is on
   disk once Record returns. Lines from earlier runs stay unless the file is removed beforehand.
   Binary mode writes a bare '\n'. */
static void Record(const char* format, ...)
{
    FILE* log = fopen("gdiplus-calls.log", "ab");
    va_list args;
    if (log == NULL) return;
    va_start(args, format);
    vfprintf(log, format, args);
    va_end(args);
    fputc('\n', log);
    fclose(log);
}

/* UTF-8 of a wide string of `length` units (-1: up to its zero). */
static const char* Utf8(const WCHAR* text, int length)
{
    /* Four buffers in rotation, so up to four Utf8 results can stand in one Record call's
       arguments; a fifth call reuses the first. Output is cut at 1023 bytes, and a failed
       conversion (written 0) gives an empty string. */
    static char buffer[4][1024];
    static int next = 0;
    char* out = buffer[next++ % 4];
    if (text == NULL) return "(null)";
    int written = WideCharToMultiByte(CP_UTF8, 0, text, length, out, sizeof buffer[0] - 1, NULL, NULL);
    if (written < 0) written = 0;
    out[written] = 0;
    return out;
}

static const char* Name(const void* object)
{
    return object == NULL ? "(null)" : ((const Object*)object)->name;
}

static Object* Make(const char* format, unsigned value)
{
    /* calloc leaves pixels null for every object but a bitmap, so Unmake's free of pixels is
       harmless for them. */
    Object* object = calloc(1, sizeof(Object));
    if (object != NULL) snprintf(object->name, sizeof object->name, format, value);
    return object;
}

static void Unmake(void* object)
{
    if (object == NULL || object == &genericFamily) return;
    free(((Object*)object)->pixels);
    free(object);
}

API GdipGetImageEncodersSize(UINT* count, UINT* size)
{
    Record("GdipGetImageEncodersSize");
    *count = Failing("encoders") ? 0 : 2;
    *size = *count * sizeof(ImageCodecInfo);
    return Ok;
}

API GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders)
{
    Record("GdipGetImageEncoders %u %u", count, size);
    /* Accepts only the count reported by GdipGetImageEncodersSize in its normal mode. A caller
       that got count 0 and still asks gets InvalidParameter. */
    if (count != 2 || size < 2 * sizeof(ImageCodecInfo)) return InvalidParameter;
    memset(encoders, 0, 2 * sizeof(ImageCodecInfo));
    encoders[0].Clsid = pngClsid;
    encoders[0].MimeType = L"image/png";
    encoders[1].Clsid = jpegClsid;
    encoders[1].MimeType = L"image/jpeg";
    return Ok;
}

/* The caller's stride and scan0 are only logged. The bitmap gets its own zeroed memory of width *
   height 32-bit pixels. */
API GdipCreateBitmapFromScan0(INT width, INT height, INT stride, INT format, BYTE* scan0, void** bitmap)
{
    Record("GdipCreateBitmapFromScan0 %d %d %d 0x%x %s", width, height, stride, format, scan0 ? "memory" : "(null)");
    *bitmap = NULL;
    if (Failing("create")) return OutOfMemory;
    Object* object = Make("bitmap", 0);
    if (object == NULL) return OutOfMemory;
    savesOfThisBitmap = 0;
    object->width = width;
    object->height = height;
    object->pixels = calloc((size_t)width * height, sizeof(UINT32));
    *bitmap = object;
    return Ok;
}

API GdipBitmapLockBits(void* bitmap, const GpRect* rect, UINT flags, INT format, BitmapData* data)
{
    Record("GdipBitmapLockBits %s %d %d %d %d %u 0x%x", Name(bitmap), rect->X, rect->Y, rect->Width, rect->Height,
           flags, format);
    if (Failing("lock")) return GenericError;
    Object* object = bitmap;
    data->Width = rect->Width;
    data->Height = rect->Height;
    /* The stride is always a whole row of the bitmap, whatever the rect's width; for example, a
       90-wide bitmap gives 360 bytes. Scan0 is moved to the rect's top-left pixel. */
    data->Stride = object->width * 4;
    data->PixelFormat = format;
    data->Scan0 = object->pixels + (size_t)rect->Y * object->width + rect->X;
    return Ok;
}

API GdipBitmapUnlockBits(void* bitmap, BitmapData* data)
{
    Record("GdipBitmapUnlockBits %s stride %d", Name(bitmap), data->Stride);
    return Ok;
}

API GdipGetImageGraphicsContext(void* image, void** graphics)
{
    Record("GdipGetImageGraphicsContext %s", Name(image));
    *graphics = Make("graphics", 0);
    return Ok;
}

API GdipCreatePen1(UINT32 argb, float width, INT unit, void** pen)
{
    Record("GdipCreatePen1 %08x %g %d", argb, width, unit);
    *pen = Make("pen(%08x)", argb);
    return Ok;
}

API GdipCreateSolidFill(UINT32 argb, void** brush)
{
    Record("GdipCreateSolidFill %08x", argb);
    *brush = Make("brush(%08x)", argb);
    return Ok;
}

API GdipFillRectangleI(void* graphics, void* brush, INT x, INT y, INT width, INT height)
{
    Record("GdipFillRectangleI %s %s %d %d %d %d", Name(graphics), Name(brush), x, y, width, height);
    return Ok;
}

API GdipCreateFontFamilyFromName(const WCHAR* name, void* collection, void** family)
{
    Record("GdipCreateFontFamilyFromName %s %s", Utf8(name, -1), collection ? "collection" : "(null)");
    *family = NULL;
    /* Every named family is refused unless RECORDING_GDIPLUS_FAIL is exactly "named-font". In that
       mode the family is a heap object, freed again by GdipDeleteFontFamily. */
    if (!Failing("named-font")) return FontFamilyNotFound;
    *family = Make("family(named)", 0);
    return Ok;
}

API GdipGetGenericFontFamilySansSerif(void** family)
{
    Record("GdipGetGenericFontFamilySansSerif");
    if (Failing("fonts")) {
        *family = NULL;
        return FontFamilyNotFound;
    }
    *family = &genericFamily;
    return Ok;
}

API GdipCreateFont(void* family, float size, INT style, INT unit, void** font)
{
    Record("GdipCreateFont %s %g %d %d", Name(family), size, style, unit);
    *font = Make("font", 0);
    return Ok;
}

API GdipDeleteFontFamily(void* family)
{
    Record("GdipDeleteFontFamily %s", Name(family));
    Unmake(family);
    return Ok;
}

API GdipDrawLineI(void* graphics, void* pen, INT x1, INT y1, INT x2, INT y2)
{
    Record("GdipDrawLineI %s %s %d %d %d %d", Name(graphics), Name(pen), x1, y1, x2, y2);
    return Ok;
}

API GdipDrawString(void* graphics, const WCHAR* text, INT length, void* font, const GpRectF* box, void* format,
                   void* brush)
{
    Record("GdipDrawString %s \"%s\" %d %s %g %g %g %g %s %s", Name(graphics), Utf8(text, length), length, Name(font),
           box->X, box->Y, box->Width, box->Height, format ? "format" : "(null)", Name(brush));
    return Ok;
}

API GdipSaveImageToFile(void* image, const WCHAR* name, const CLSID* clsid, const void* parameters)
{
    /* The encoder is named by comparing the CLSID's bytes with the two handed out in the encoder
       list; any other CLSID logs "unknown". The line is recorded before the failure checks, so
       failed saves appear in the log too. */
    const char* encoder = memcmp(clsid, &jpegClsid, sizeof(CLSID)) == 0  ? "jpeg"
                          : memcmp(clsid, &pngClsid, sizeof(CLSID)) == 0 ? "png"
                                                                         : "unknown";
    Record("GdipSaveImageToFile %s %s %s %s", Name(image), Utf8(name, -1), encoder,
           parameters ? "parameters" : "(null)");
    if (Failing("save")) return Win32Error;
    /* The counter only advances in "first-save" mode, so the first save fails and every later save
       of the same bitmap succeeds. */
    if (Failing("first-save") && savesOfThisBitmap++ == 0) return Win32Error;
    return Ok;
}

API GdipDeleteFont(void* font)
{
    Record("GdipDeleteFont %s", Name(font));
    Unmake(font);
    return Ok;
}

API GdipDeleteBrush(void* brush)
{
    Record("GdipDeleteBrush %s", Name(brush));
    Unmake(brush);
    return Ok;
}

API GdipDeletePen(void* pen)
{
    Record("GdipDeletePen %s", Name(pen));
    Unmake(pen);
    return Ok;
}

API GdipDeleteGraphics(void* graphics)
{
    Record("GdipDeleteGraphics %s", Name(graphics));
    Unmake(graphics);
    return Ok;
}

API GdipDisposeImage(void* image)
{
    Record("GdipDisposeImage %s", Name(image));
    Unmake(image);
    return Ok;
}
