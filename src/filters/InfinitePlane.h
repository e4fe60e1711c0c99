// A perspective view of two parallel, endlessly tiled textured planes seen
// from a camera, fading into a far colour: the floor of the second filter
// generation. One node per pixel corner holds which plane its ray meets and
// where.
#pragma once

#include <cstdint>
#include <vector>

#include "image/exUtils.h"
#include "image/pixelOps.h"

class CBlockVMTC;
class CMaskData;
class TMTC;

class CInfinitePlane {
public:
    // The grid for a W x H image and the distance limits; false when the
    // node arrays cannot be had.
    bool Initialize(int32_t W, int32_t H, int32_t maxfar);
    void SetCamera(double mx, double my, double mz, double heading, double pitch, double bank);
    // Stores the textures (not owned) and fills the nodes.
    void SetHeadingPitch(const TMTC* texture0, const TMTC* texture1, double eye2scr, double skyheight);
    // Draws into image (at least W x H); the rectangle plays no part.
    bool Rendering(CBlockVMTC& image, sBGRA farcol, const sRect& rect, bool lock, const TPoint& offset,
                   const CMaskData* mask, bool drawfar, bool useOrgPic, bool clear, int32_t alpha) const;

    int32_t m_bx = 0, m_by = 0;
    std::vector<int32_t> m_texindex;
    std::vector<double> m_morphu, m_morphv, m_morphz;
    const TMTC* m_texture[3] = {nullptr, nullptr, nullptr};
    uint32_t m_maxfar = 0, m_maxnear = 0;
    double m_mx = 0, m_my = 0, m_mz = 0;
    double m_H = 0, m_P = 0, m_B = 0;
};
