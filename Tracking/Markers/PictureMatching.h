#ifndef TRELVO_TRACKING_MARKERS_PICTUREMATCHING_H
#define TRELVO_TRACKING_MARKERS_PICTUREMATCHING_H

// Compares the sampled interior of a candidate quad with picture-marker
// templates in four orientations. Scores are kept per COS for the current
// pass: a template names a quad only when it scores above its threshold and
// above the best it already reached.

#include "Common/Images/Image.h"
#include "Tracking/Markers/MarkerTemplate.h"

#include <map>

namespace trelvo {
namespace tracking {

typedef std::map<int, const MarkerTemplate*> TemplateMap;  // COS index -> template
typedef std::map<int, float> PictureScores;                // COS index -> best score

// Patch pixel (column, row) -> image point for an N x N patch over the model
// square +-1/(2 d): M = modelToImage * T^-1 with T = [[N d, 0, N/2], [0, N d, N/2], [0, 0, 1]].
void patchToImageMapping(const float modelToImage[9], int patchSize, int d, float M[9]);

// Template pixel (row a, column b) of orientation r pairs with patch pixel
// (row, column) of this table.
void orientedPatchPixel(int r, int n, int a, int b, int& row, int& column);

// 32 x 32 samples of the binary image (1024-byte work area); 0 when fewer
// than 90 % of them fall inside the image.
int matchBinaryTemplates(const graphics::const_Image& binary, const float M[9], const TemplateMap& templates,
                         PictureScores& scores, unsigned char* samples, int& rotation);

// 64 x 64 bilinear patch (work image, ECF_GRAY8) of the grey image, read in
// the binary image's row order: an upper-left grey image is read from its
// last row up, as its binary image was thresholded.
int matchGreyTemplates(const graphics::const_Image& grey, const float M[9], const TemplateMap& templates,
                       PictureScores& scores, graphics::Image& patch, int& rotation);

}  // namespace tracking
}  // namespace trelvo

#endif
