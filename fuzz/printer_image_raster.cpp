// Image files through decoding into raster pages: any bytes give no picture,
// a refusal with the library's error, or a page the port took whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Platform/UIKit/UIImage.h"
#include "Selvoran/Graphics/Graphics.h"
#include "tests/support/SinkPort.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // Byte 0: scaling (0-3) and alignment (-2 to 1, or a margin); byte 1:
    // the target width; byte 2: the row coding. The rest is the file.
    const int scaling = data[0] & 3;
    const int alignment = ((data[0] >> 2) & 7) < 4 ? ((data[0] >> 2) & 7) - 2 : (data[0] >> 2) * 9;
    const int width = data[1] * 3 - 10;
    const int compression = data[2] & 1;
    auto image = UIKit::UIImage::imageWithData(std::span<const uint8_t>(data + 3, size - 3));
    if (!image) return 0;
    // Keep each run quick: the decoder's own limits are far larger.
    if (static_cast<long long>(image->width()) * image->height() > 256 * 256) return 0;
    SinkPort port;
    SelvoranLibError error;
    const bool sent = Graphics::ImageToBuffer(&port, compression, image.get(), 204, alignment, scaling, width, 576,
                                              (data[2] & 2) != 0, -1, &error);
    if (sent == error.isSet()) std::abort();
    if (sent && port.written == 0) std::abort();
    if (!sent && error.code != 1 && error.code != 2) std::abort();
    return 0;
}
