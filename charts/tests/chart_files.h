// Small real charts for the tests: JPEGs from libjpeg's own compressor, and packages
// whose tiles split the chart's bounds evenly, column by column.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "charts/package.h"

namespace charts::testing {

inline std::vector<uint8_t> MakeJpeg(int width, int height) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 50, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width), 128);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Tiles of a chart `columns` x `rows` tiles large, in file order (down each column first).
inline std::vector<Bounds> EvenTiles(const Bounds& chart, int columns, int rows) {
  std::vector<Bounds> tiles;
  const double dLat = (chart.North - chart.South) / rows, dLon = (chart.East - chart.West) / columns;
  for (int c = 0; c < columns; ++c) {
    for (int r = 0; r < rows; ++r) {
      tiles.push_back(
          {chart.North - r * dLat, chart.North - (r + 1) * dLat, chart.West + c * dLon, chart.West + (c + 1) * dLon});
    }
  }
  return tiles;
}

// A package of columns x rows tiles over `chart`.
inline bool WriteChart(const std::string& path, const std::string& name, const Bounds& chart, int columns, int rows) {
  return WritePackage(path, {name, chart}, EvenTiles(chart, columns, rows),
                      MakeJpeg(columns * TilePixels, rows * TilePixels));
}

}  // namespace charts::testing

#include "common/log.h"
#include "testkit/testkit.h"

namespace charts::testing {

inline std::string LogText() { return testkit::ReadFile(common::LogPath()); }
inline bool Logged(std::string_view line) { return LogText().find(line) != std::string::npos; }

}  // namespace charts::testing
