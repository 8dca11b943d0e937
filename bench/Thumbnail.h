#pragma once

#include <string>
#include <wx/image.h>
#include <wx/mstream.h>

namespace ostrel::bench {

// A 110 x 90 JPEG thumbnail with some texture, so that decoding it costs
// what a real one's does; `seed` varies the picture. Needs the JPEG handler
// (wxInitAllImageHandlers).
inline std::string Thumbnail(int seed = 0) {
  wxImage image(110, 90);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 110; ++x)
      image.SetRGB(x, y, (x * 7 + seed * 31) & 255, (y * 5 + seed * 17) & 255, ((x ^ y) * 3 + seed) & 255);
  wxMemoryOutputStream out;
  image.SaveFile(out, wxBITMAP_TYPE_JPEG);
  std::string bytes(out.GetLength(), '\0');
  out.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

} // namespace ostrel::bench
