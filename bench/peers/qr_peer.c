// The native peer of the bulk export: libqrencode in process, one text per line of a file, each
// encoded at level M and written to its own file, strictly one after the other.
//   qr_peer svg TEXTS FOLDER           SVG text: a background and one path of the dark modules
//   qr_peer png TEXTS FOLDER WIDTH     RGBA PNG WIDTH px wide with libpng at the settings of the
//                                      web view's canvas encoder: 8 bits per channel with alpha,
//                                      zlib's default level and libpng's adaptive filters
// Prints "FILES MILLISECONDS". The margin is 4 modules, as the program's default design.
#include <png.h>
#include <qrencode.h>
#include <zlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { margin = 4 };

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int dark(const QRcode* code, int x, int y) {
    x -= margin;
    y -= margin;
    if (x < 0 || y < 0 || x >= code->width || y >= code->width)
        return 0;
    return code->data[y * code->width + x] & 1;
}

static int write_svg(const QRcode* code, FILE* out) {
    const int size = code->width + 2 * margin;
    fprintf(out,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %d %d\" "
            "shape-rendering=\"crispEdges\"><rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>"
            "<path fill=\"#000000\" d=\"",
            size, size, size, size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            if (dark(code, x, y))
                fprintf(out, "M%d %dh1v1h-1z", x, y);
    fputs("\"/></svg>", out);
    return ferror(out) ? -1 : 0;
}

static int write_png(const QRcode* code, FILE* out, int width) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    unsigned char* row = malloc((size_t)width * 4);
    if (!info || !row || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        free(row);
        return -1;
    }
    const int size = code->width + 2 * margin;
    png_init_io(png, out);
    png_set_IHDR(png, info, width, width, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    for (int y = 0; y < width; y++) {
        const int module_y = (int)((long)y * size / width);
        for (int x = 0; x < width; x++) {
            const unsigned char shade =
                dark(code, (int)((long)x * size / width), module_y) ? 0 : 255;
            memset(row + x * 4, shade, 3);
            row[x * 4 + 3] = 255;
        }
        png_write_row(png, row);
    }
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    free(row);
    return 0;
}

int main(int argc, char** argv) {
    const int as_png = argc == 5 && strcmp(argv[1], "png") == 0;
    if (!(as_png || (argc == 4 && strcmp(argv[1], "svg") == 0))) {
        fputs("usage: qr_peer svg TEXTS FOLDER | qr_peer png TEXTS FOLDER WIDTH\n", stderr);
        return 2;
    }
    FILE* texts = fopen(argv[2], "r");
    if (!texts)
        return perror(argv[2]), 1;
    const int width = as_png ? atoi(argv[4]) : 0;
    char line[8192], path[4096];
    int files = 0;
    const double started = now_ms();
    while (fgets(line, sizeof line, texts)) {
        line[strcspn(line, "\n")] = '\0';
        QRcode* code = QRcode_encodeString(line, 0, QR_ECLEVEL_M, QR_MODE_8, 1);
        if (!code)
            continue; // too long for a symbol, as the program skips it
        snprintf(path, sizeof path, "%s/%d.%s", argv[3], files, as_png ? "png" : "svg");
        FILE* out = fopen(path, "wb");
        const int failed = !out || (as_png ? write_png(code, out, width) : write_svg(code, out));
        if (out)
            fclose(out);
        QRcode_free(code);
        if (failed)
            return fprintf(stderr, "could not write %s\n", path), 1;
        files++;
    }
    fclose(texts);
    printf("%d %.3f\n", files, now_ms() - started);
    return 0;
}
