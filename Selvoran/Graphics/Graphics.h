#pragma once
// Pictures and barcode bars as one-bit raster pages.
//
// A picture becomes a page in four steps: grey value of each pixel, the
// output size (none, scale to fit the page beside the margin, scale to a
// width), the left margin from the alignment, and Floyd-Steinberg error
// diffusion (ErrorDiffusion.h). The page's command stream is RasterPage.h.
// A picture goes to the port row by row as it is dithered, so neither the
// page nor its commands are ever held whole; the first write that fails
// stops the page and is reported.
//
// Limits of this library: a page is at most kMaxPageRows rows, and a picture
// with no pixels is refused (code 1), as is an output of no rows (code 2).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "Selvoran/Graphics/BitmapData.h"
#include "Selvoran/Graphics/ImageTypes.h"
#include "Selvoran/Other/SelvoranError.h"

class CommPort;

class Graphics {
public:
    using Bytes = std::vector<std::uint8_t>;

    static constexpr int kThreshold = 128;
    static constexpr int kDefaultTopMargin = 16;
    // Tallest page: 65 535 rows, about 8 m of paper at 204 dpi.
    static constexpr int kMaxPageRows = 65535;
    static constexpr int kCompressionNone = 0;
    static constexpr int kCompressionFERLE = 1;
    static constexpr int kMaxRun = 250;

    // Where and how large a picture of w x h prints: margin, output width
    // and height; nothing (and the error) when it cannot.
    struct Placement {
        int leftMargin = 0;
        int width = 0;
        int height = 0;
    };
    static std::optional<Placement> ImagePlacement(int w, int h, ImageJustification alignment, ImageScale scaling,
                                                   int width, int pageWidth, SelvoranLibError* error);

    // The grey rule on the pixel laid over white paper: 255 - alpha added to
    // each (premultiplied) colour first, so an opaque pixel is unchanged and a
    // transparent one white.
    static std::uint8_t CalcGreyColor(const BitmapData& data, int x, int y);
    static BitmapIntData ditherImageFloydSteinberg(const BitmapData& data, int outWidth, int outHeight);

    // The whole path from picture to printer; true when the page went out
    // (or, for a compression other than 0 and 1, when nothing was to be sent).
    static bool ImageToBuffer(CommPort* port, int compression, const UIKit::UIImage* image, int resolution,
                              ImageJustification alignment, ImageScale scaling, int width, int pageWidth,
                              bool addPageWidth, int topMargin, SelvoranLibError* error);

    // One raster page of `rows` rows of `page` in the row coding given (0
    // plain, 1 FE-RLE; any other sends nothing and answers true).
    static bool SendPage(CommPort* port, int compression, const BitmapIntData& page, int resolution, int leftMargin,
                         int rows, int pageWidth, bool addPageWidth, int topMargin, SelvoranLibError* error);
    // One raster page of `rows` rows of `page`.
    static bool CompressBitmap_FERLE(CommPort* port, const BitmapIntData& page, int resolution, int leftMargin,
                                     int rows, int pageWidth, bool addPageWidth, int topMargin,
                                     SelvoranLibError* error);
    static bool CompressBitmap_NONE(CommPort* port, const BitmapIntData& page, int resolution, int leftMargin, int rows,
                                    int pageWidth, bool addPageWidth, int topMargin, SelvoranLibError* error);

    // Row `row` as its command with the data, or nothing for a row that is
    // not sent (no dot fits beside the margin).
    static std::optional<Bytes> GetGraphicLine_FERLE(const BitmapIntData& page, int row, int pageWidth, int leftMargin);
    static std::optional<Bytes> GetGraphicLine_NONE(const BitmapIntData& page, int row, int pageWidth, int leftMargin);
    // Appends the FE-RLE coding of `bytes`.
    static void EncodeFERLE(std::span<const std::uint8_t> bytes, Bytes& out);

    // Barcode bars: every row of the page is the bar row (bit x of the row,
    // most significant bit of byte 0 first, black when set).
    static BitmapIntData ditherBarcode(std::span<const std::uint8_t> row, int height);
    static bool BarcodeToBuffer(CommPort* port, int compression, std::span<const std::uint8_t> row, int resolution,
                                int alignment, int height, int pageWidth, bool addPageWidth, SelvoranLibError* error);

    // The left margin of something `width` dots wide for an alignment
    // (-2 right, -1 centre, 0 left, else the value itself).
    static int AlignedMargin(int alignment, int width, int pageWidth);
    // Logs the margin that right, centre or left alignment forced.
    static void LogForcedMargin(const char* function, int alignment, int margin);

private:
    // Gives the next row's ink (one byte a dot, 0xFF black, readable up to a
    // multiple of 8 dots) and sets the column of its last black dot (0
    // without one); nothing when the rows have run out.
    using NextRow = std::function<const std::uint8_t*(int& lastBlack)>;
    // A page of `rows` rows `width` dots wide in row coding 0 or 1; the rows
    // sent are those nextRow gives, up to `rows`.
    static bool SendRows(CommPort* port, int compression, int resolution, int leftMargin, int rows, int width,
                         int pageWidth, bool addPageWidth, int topMargin, const NextRow& nextRow,
                         SelvoranLibError* error);
    // SendRows with the log lines of a page, for the row coding given (0
    // plain, 1 FE-RLE; any other sends nothing and answers true).
    static bool SendRowsLogged(CommPort* port, int compression, int resolution, int leftMargin, int rows, int width,
                               int pageWidth, bool addPageWidth, int topMargin, const NextRow& nextRow,
                               SelvoranLibError* error);
};
