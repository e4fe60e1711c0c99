// What a user sees of a recording: every event is of one kind, with a display
// name and a picture for the event list and an identifier for the batch
// render report. Packet headers of the current stream and opcodes of the
// oldest stream both map onto these kinds.
//
// The first 186 kinds are numbered as the event list has always numbered
// them; kinds added later go at the end so that those numbers never move.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "events/evnt.h"

struct SGradAttr;

enum TEventCode : uint8_t {
    ecNop = 0,
    ecEvent_Begin = 1,
    ecEvent_End = 2,
    ecEvent_Undo = 3,
    ecImage_Create_New = 4,
    ecImage_Create_Open = 5,
    ecImage_Property_Size = 6,
    ecImage_Property_Size2 = 7,
    ecImage_Property_Size_Crop = 8,
    ecImage_Property_Color = 9,
    ecImage_Transform_Scale = 10,
    ecImage_Transform_Scale2 = 11,
    ecImage_Transform_Scale3 = 12,
    ecImage_Transform_Rotate_90 = 13,
    ecImage_Transform_Rotate_180 = 14,
    ecImage_Transform_Rotate_270 = 15,
    ecImage_Transform_Flip_Horizontal = 16,
    ecImage_Transform_Flip_Vertical = 17,
    ecImage_Adjustment_Invert = 18,
    ecVisibleLayer_Adjustment_Invert = 19,
    ecVisibleLayer_Transform_Rotate_180 = 20,
    ecVisibleLayer_Transform_Flip_Horizontal = 21,
    ecVisibleLayer_Transform_Flip_Vertical = 22,
    ecLayer_Create_New = 23,
    ecLayer_Create_Paste = 24,
    ecLayer_Create_Duplicate = 25,
    ecLayer_Create_Split = 26,
    ecLayer_Delete = 27,
    ecLayer_Delete_Link = 28,
    ecLayer_Merge_Down = 29,
    ecLayer_Merge_Link = 30,
    ecLayer_Merge_Visible = 31,
    ecLayer_Property = 32,
    ecLayer_Property_Activate = 33,
    ecLayer_Property_Offset = 34,
    ecLayer_Property_Crop = 35,
    ecLayer_Property_Order = 36,
    ecLayer_Property_Visibility = 37,
    ecLayer_Property_Clipping_On = 38,
    ecLayer_Property_Clipping_Off = 39,
    ecLayer_Property_Clipping_GroupRelease = 40,
    ecLayer_Property_Clipping_Groupbind = 41,
    ecLayer_Property_Name = 42,
    ecLayer_Property_Blend_Mode = 43,
    ecLayer_Property_Blend_Opacity = 44,
    ecLayer_Property_Protect_Alpha = 45,
    ecLayer_Property_LinkLevel_Down = 46,
    ecLayer_Property_LinkLevel_Up = 47,
    ecLayer_Property_Link = 48,
    ecLayer_Property_Unlink = 49,
    ecLayer_Property_Draw_Text = 50,
    ecLayer_Property_Move_Text = 51,
    ecLayer_Property_Rasterize_Text = 52,
    ecLayer_Property_Select_Text = 53,
    ecLayer_Property_Paste_TextLayer = 54,
    ecLayer_Transform_Scale_Layer = 55,
    ecLayer_Transform_Scale_Filter = 56,
    ecLayer_Transform_Rotate_Layer = 57,
    ecLayer_Transform_Rotate_Filter = 58,
    ecLayer_Transform_Scale_Layer2 = 59,
    ecLayer_Transform_Scale_Filter2 = 60,
    ecLayer_Transform_Rotate_Layer2 = 61,
    ecLayer_Transform_Rotate_Filter2 = 62,
    ecLayer_Transform_Rotate_90_Layer = 63,
    ecLayer_Transform_Rotate_180 = 64,
    ecLayer_Transform_Rotate_180_Layer = 65,
    ecLayer_Transform_Rotate_180_Filter = 66,
    ecLayer_Transform_Rotate_270_Layer = 67,
    ecLayer_Transform_Flip_Horizontal = 68,
    ecLayer_Transform_Flip_Horizontal_Layer = 69,
    ecLayer_Transform_Flip_Horizontal_Filter = 70,
    ecLayer_Transform_Flip_Vertical = 71,
    ecLayer_Transform_Flip_Vertical_Layer = 72,
    ecLayer_Transform_Flip_Vertical_Filter = 73,
    ecLayer_Transform_PolarCoordinates = 74,
    ecLayer_Transform_PolarCoordinates2 = 75,
    ecLayer_Transform_Twist = 76,
    ecLayer_Transform_Twirl = 77,
    ecLayer_Transform_Wave = 78,
    ecLayer_Transform_Floor = 79,
    ecLayer_Transform_Floor2 = 80,
    ecLayer_Transform_Free = 81,
    ecLayer_Transform_BothFree = 82,
    ecLayer_Fill_Color = 83,
    ecLayer_Fill_Gradient = 84,
    ecLayer_Fill_Seed = 85,
    ecLayer_Fill_Flood = 86,
    ecLayer_Erase_Cut = 87,
    ecLayer_Erase_Clear = 88,
    ecLayer_Erase_Seed = 89,
    ecLayer_Erase_Flood = 90,
    ecLayer_Figure_Rectangle = 91,
    ecLayer_Figure_Ellipse = 92,
    ecLayer_Figure_Polygon = 93,
    ecLayer_Figure_Text = 94,
    ecLayer_Draw_Stroke = 95,
    ecLayer_Draw_Tiles = 96,
    ecLayer_Draw_Clouds = 97,
    ecLayer_Draw_CloudsRocks = 98,
    ecLayer_Draw_Plasma = 99,
    ecLayer_Adjustment_Invert_Layer = 100,
    ecLayer_Adjustment_Invert_Filter = 101,
    ecLayer_Adjustment_Levels = 102,
    ecLayer_Adjustment_ColorBalance_Gamma = 103,
    ecLayer_Adjustment_ColorBalance_Color = 104,
    ecLayer_Adjustment_BrightnessContrast = 105,
    ecLayer_Adjustment_Solarize = 106,
    ecLayer_Adjustment_Posterize = 107,
    ecLayer_Adjustment_HueSaturation = 108,
    ecLayer_Adjustment_GradientMap = 109,
    ecLayer_Adjustment_Grayscale = 110,
    ecLayer_Adjustment_Binarize = 111,
    ecLayer_Filter_Blur = 112,
    ecLayer_Filter_Blur_More = 113,
    ecLayer_Filter_Blur_MotionBlur = 114,
    ecLayer_Filter_Blur_RadialBlur = 115,
    ecLayer_Filter_Blur_GaussianBlur = 116,
    ecLayer_Filter_Sharpen = 117,
    ecLayer_Filter_Sharpen_More = 118,
    ecLayer_Filter_Sharpen_Custom = 119,
    ecLayer_Filter_Custom = 120,
    ecLayer_Filter_FindEdges = 121,
    ecLayer_Filter_Noise = 122,
    ecLayer_Filter_Emboss = 123,
    ecLayer_Filter_Diffuse = 124,
    ecLayer_Filter_Mosaic = 125,
    ecLayer_Filter_Median = 126,
    ecLayer_Filter_Lighting = 127,
    ecLayer_Filter_ColorHalftone = 128,
    ecLayer_Alpha_Fill = 129,
    ecLayer_Alpha_Invert = 130,
    ecLayer_Alpha_ViaSelection = 131,
    ecLayer_Alpha_ViaDensity = 132,
    ecLayerset_Create = 133,
    ecLayerset_Duplicate = 134,
    ecLayerset_Delete = 135,
    ecLayerset_Merge = 136,
    ecLayerset_Order = 137,
    ecMask_Create_New = 138,
    ecMask_Create_ViaLayer = 139,
    ecMask_Create_Duplicate = 140,
    ecMask_Delete = 141,
    ecMask_Merge = 142,
    ecMask_Property_Offset = 143,
    ecMask_Property_Crop = 144,
    ecMask_Property_Order = 145,
    ecMask_Property_Name = 146,
    ecMask_Property_Activate = 147,
    ecMask_Property_Enabled = 148,
    ecMask_Fill_All = 149,
    ecMask_Fill_None = 150,
    ecMask_Fill_Seed = 151,
    ecMask_Fill_Flood = 152,
    ecMask_Fill_ColorRange = 153,
    ecMask_Figure_Rectangle = 154,
    ecMask_Figure_Ellipse = 155,
    ecMask_Figure_Polygon = 156,
    ecMask_Figure_Text = 157,
    ecMask_Filter_Inflate = 158,
    ecMask_Filter_Deflate = 159,
    ecMask_Adjustment_Invert = 160,
    ecMask_Transform_Free = 161,
    ecMask_Paste_New = 162,
    ecRuler_Create_New = 163,
    ecRuler_Remove = 164,
    ecRuler_Move = 165,
    ecRuler_Activate = 166,
    ecRuler_Change_Title = 167,
    ecRuler_Dens = 168,
    ecRuler_Visible = 169,
    ecRuler_Paste = 170,
    ecRuler_Edit_Pers = 171,
    ecRuler_Edit_Pers_Floor = 172,
    ecRuler_Rot_Pers = 173,
    ecRuler_Option_Pers = 174,
    ecRuler_Edit_Parallel = 175,
    ecRuler_Opt_Parallel = 176,
    ecRuler_Move_Radiant = 177,
    ecRuler_Optiton_Radiant = 178,
    ecRuler_Move_Circle = 179,
    ecRuler_Opt_Circle = 180,
    ecRuler_Opt_Circle2 = 181,
    ecVisibility_Layer_All = 182,
    ecVisibility_Layer_Only = 183,
    ecVisibility_Layer_Flip = 184,
    ecVisibility_Selection_Walkants = 185,
    ecLayer_Merge_Visible2 = 186,
    ecImage_Property_Size_Crop2 = 187,
    ecLayer_Property_Offset2 = 188,
    ecLayer_Property_Clipping_Groupbind2 = 189,
    ecLayer_Property_Clipping = 190,
    ecMask_Create_ViaLayerset = 191,
    ecRuler_Create_Duplicate = 192,
};

inline constexpr int32_t EVENT_CODE_COUNT = 193;
static_assert(ecRuler_Create_Duplicate + 1 == EVENT_CODE_COUNT);

// One counter per kind, as the document window counts a playback.
using TEventCodeCount = std::array<uint32_t, EVENT_CODE_COUNT>;

// The kind of event a packet header opens; ecNop for status, information and
// stroke-begin headers and for every header without a kind.
TEventCode packetToEventCode(uint8_t group, uint8_t code);
// The kind of an opcode of the oldest stream; ecNop for an unknown opcode.
TEventCode convertOldestEventCode(uint16_t opcode);

// The display name (UTF-8); empty for ecNop and for a value beyond the table.
const char* eventCodeName(int32_t code);
// The enumeration's own spelling ("ecLayer_Delete"); empty beyond the table.
const char* eventCodeSymbol(int32_t code);
// The picture in the event list's strip; 92 beyond the table.
int32_t eventCodeImageIndex(int32_t code);
// The identifier of the batch render report ("layer.delete"); empty for
// ecNop and beyond the table.
std::string eventCodeIdent(int32_t code);

// The gradient type record of the gradient status (slotlen 0) and of the
// gradient stops (slotlen = their byte length).
void makeGradType(SEvGradType& out, const SGradAttr& attr, uint16_t slotLen);
// The head of a filter with a parameter block: count records of eachLen
// bytes follow (allLen is their 16-bit product).
void makeFilterComplex(SEvFilterComplex& out, uint16_t layer, uint16_t select, uint16_t eachLen,
                       uint16_t count);
