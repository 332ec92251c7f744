#pragma once
// Barcode values passed to the printer objects' barcode calls.

// One-dimensional symbologies.
using BarcodeType = int;
inline constexpr BarcodeType BARCODE_CODABAR = -1;
inline constexpr BarcodeType BARCODE_UPCA = -2;
inline constexpr BarcodeType BARCODE_UPCE = -3;
inline constexpr BarcodeType BARCODE_EAN13 = -4;
inline constexpr BarcodeType BARCODE_EAN8 = -5;
inline constexpr BarcodeType BARCODE_CODE39 = -6;
inline constexpr BarcodeType BARCODE_ITF = -7;
inline constexpr BarcodeType BARCODE_CODE93 = -8;
inline constexpr BarcodeType BARCODE_CODE128 = -9;
inline constexpr BarcodeType BARCODE_CODE32 = -10;

// Human-readable text: 0 none, 1 above, 2 below, 3 above and below.
using BarcodeHriType = int;
inline constexpr BarcodeHriType BARCODE_HRI_NONE = 0;
inline constexpr BarcodeHriType BARCODE_HRI_TOP = 1;
inline constexpr BarcodeHriType BARCODE_HRI_BOTTOM = 2;
inline constexpr BarcodeHriType BARCODE_HRI_TOPBOTTOM = 3;

// -2 right, -1 centre, 0 left; any other value is a left margin in dots.
using BarcodeJustification = int;
inline constexpr BarcodeJustification BARCODE_ALIGN_TO_RIGHT = -2;
inline constexpr BarcodeJustification BARCODE_ALIGN_TO_CENTER = -1;
inline constexpr BarcodeJustification BARCODE_ALIGN_TO_LEFT = 0;

// Two-dimensional symbologies.
using Barcode2DType = int;
inline constexpr Barcode2DType BARCODE_2D_QRCODE = -101;
inline constexpr Barcode2DType BARCODE_2D_MICROQRCODE = -102;
inline constexpr Barcode2DType BARCODE_2D_DATAMATRIX = -103;
inline constexpr Barcode2DType BARCODE_2D_PDF417 = -104;
inline constexpr Barcode2DType BARCODE_2D_MICROPDF417 = -105;
inline constexpr Barcode2DType BARCODE_2D_AZTEC = -106;
