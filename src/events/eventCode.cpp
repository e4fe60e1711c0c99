/*
 * Translates packet headers and the oldest opcodes into one numbering of event kinds, and turns a
 * kind into its texts and picture number. packetToEventCode looks the pair of group and code up in
 * a table expanded once from a compact row list, while convertOldestEventCode scans a list of
 * opcode ranges; both answer ecNop for what they do not know. The kind then serves as the row
 * index for name, symbol and picture, and eventCodeIdent derives a dotted identifier from the
 * symbol unless an exception is listed. Two separate helpers at the end fill fixed packet records.
 */
#include "events/eventCode.h"

#include <cstring>
#include <initializer_list>

#include "paint/gradate.h"

namespace {

// What is shown or reported for one event kind. The row does not hold the number of its kind: its
// position in kRows is that number, so two swapped rows would exchange the texts of two kinds
// without any build error.
struct SEventCodeRow {
    // Must begin with "ec": eventCodeIdent skips the first two characters without looking at them
    // and builds the identifier from the rest.
    const char* symbol;
    // Display text, not a key. Several kinds share one, for example ecLayer_Fill_Seed and
    // ecLayer_Fill_Flood, and the text of ecNop is empty, so a name cannot be mapped back to a
    // single kind.
    const char* name;
    // Picture number, at most 255. The 92 found in many rows is also what eventCodeImageIndex
    // returns for a code outside the table.
    uint8_t picture;
};

// Indexed directly by the event code, so the rows must follow the enumeration one for one,
// starting with ecNop at 0; ecEvent_Undo, for example, is row 3. Too many rows do not compile, but
// too few do, and they would leave null texts at the end that the queries hand out. A row inserted
// in the middle shifts all rows behind it, so its enumerator has to go to the same place.
constexpr SEventCodeRow kRows[EVENT_CODE_COUNT] = {
    {"ecNop", "", 92},
    {"ecEvent_Begin", "イベント記録の開始", 92},
    {"ecEvent_End", "イベント記録の終了", 92},
    {"ecEvent_Undo", "アンドゥ", 92},
    {"ecImage_Create_New", "新規作成", 50},
    {"ecImage_Create_Open", "開く", 50},
    {"ecImage_Property_Size", "画像サイズ", 92},
    {"ecImage_Property_Size2", "画像サイズ", 92},
    {"ecImage_Property_Size_Crop", "画像の切り抜き", 92},
    {"ecImage_Property_Color", "画像背景色", 92},
    {"ecImage_Transform_Scale", "画像解像度", 92},
    {"ecImage_Transform_Scale2", "画像解像度", 92},
    {"ecImage_Transform_Scale3", "画像解像度", 92},
    {"ecImage_Transform_Rotate_90", "画像の 90°回転(時計回り)", 92},
    {"ecImage_Transform_Rotate_180", "画像の 180° 回転", 92},
    {"ecImage_Transform_Rotate_270", "画像の 90°回転(反時計回り)", 92},
    {"ecImage_Transform_Flip_Horizontal", "画像の左右反転", 92},
    {"ecImage_Transform_Flip_Vertical", "画像の上下反転", 92},
    {"ecImage_Adjustment_Invert", "画像の色調反転", 92},
    {"ecVisibleLayer_Adjustment_Invert", "表示レイヤーの色調反転", 92},
    {"ecVisibleLayer_Transform_Rotate_180", "表示レイヤーの 180°回転", 92},
    {"ecVisibleLayer_Transform_Flip_Horizontal", "表示レイヤーの左右反転", 92},
    {"ecVisibleLayer_Transform_Flip_Vertical", "表示レイヤーの上下反転", 92},
    {"ecLayer_Create_New", "新規レイヤー", 50},
    {"ecLayer_Create_Paste", "貼り付け", 50},
    {"ecLayer_Create_Duplicate", "レイヤーを複製", 50},
    {"ecLayer_Create_Split", "レイヤーの分離", 50},
    {"ecLayer_Delete", "レイヤーを削除", 51},
    {"ecLayer_Delete_Link", "リンクグループの削除", 51},
    {"ecLayer_Merge_Down", "下のレイヤーと結合", 92},
    {"ecLayer_Merge_Link", "下のレイヤーと結合", 92},
    {"ecLayer_Merge_Visible", "表示レイヤーの結合", 92},
    {"ecLayer_Property", "レイヤーのプロパティ", 92},
    {"ecLayer_Property_Activate", "選択", 92},
    {"ecLayer_Property_Offset", "レイヤー移動", 40},
    {"ecLayer_Property_Crop", "レイヤーの表示範囲外を削除", 92},
    {"ecLayer_Property_Order", "レイヤーの順序", 92},
    {"ecLayer_Property_Visibility", "レイヤーの表示", 92},
    {"ecLayer_Property_Clipping_On", "下のレイヤーでクリッピング", 92},
    {"ecLayer_Property_Clipping_Off", "クリッピング解除", 92},
    {"ecLayer_Property_Clipping_GroupRelease", "クリッピンググループの解除", 92},
    {"ecLayer_Property_Clipping_Groupbind", "クリッピンググループの結合", 92},
    {"ecLayer_Property_Name", "レイヤーの名前", 92},
    {"ecLayer_Property_Blend_Mode", "レイヤーの演算", 92},
    {"ecLayer_Property_Blend_Opacity", "レイヤーの不透明度", 92},
    {"ecLayer_Property_Protect_Alpha", "透明部分を保護", 92},
    {"ecLayer_Property_LinkLevel_Down", "下のレイヤーとリンク", 49},
    {"ecLayer_Property_LinkLevel_Up", "リンク解除", 84},
    {"ecLayer_Property_Link", "レイヤーのリンク", 92},
    {"ecLayer_Property_Unlink", "リンク解除", 92},
    {"ecLayer_Property_Draw_Text", "テキスト編集", 92},
    {"ecLayer_Property_Move_Text", "テキスト移動", 92},
    {"ecLayer_Property_Rasterize_Text", "レイヤーのラスタライズ", 92},
    {"ecLayer_Property_Select_Text", "文字選択", 92},
    {"ecLayer_Property_Paste_TextLayer", "貼り付け", 92},
    {"ecLayer_Transform_Scale_Layer", "レイヤーの拡大縮小", 92},
    {"ecLayer_Transform_Scale_Filter", "拡大縮小", 92},
    {"ecLayer_Transform_Rotate_Layer", "レイヤーの回転", 92},
    {"ecLayer_Transform_Rotate_Filter", "回転", 92},
    {"ecLayer_Transform_Scale_Layer2", "レイヤーの拡大縮小", 92},
    {"ecLayer_Transform_Scale_Filter2", "拡大縮小", 92},
    {"ecLayer_Transform_Rotate_Layer2", "レイヤーの回転", 92},
    {"ecLayer_Transform_Rotate_Filter2", "回転", 92},
    {"ecLayer_Transform_Rotate_90_Layer", "レイヤーの 90°回転(時計回り)", 92},
    {"ecLayer_Transform_Rotate_180", "180°回転", 92},
    {"ecLayer_Transform_Rotate_180_Layer", "レイヤーの 180°回転", 92},
    {"ecLayer_Transform_Rotate_180_Filter", "180°回転", 92},
    {"ecLayer_Transform_Rotate_270_Layer", "レイヤーの 90°回転(反時計回り)", 92},
    {"ecLayer_Transform_Flip_Horizontal", "左右反転", 92},
    {"ecLayer_Transform_Flip_Horizontal_Layer", "レイヤーの左右反転", 92},
    {"ecLayer_Transform_Flip_Horizontal_Filter", "左右反転", 92},
    {"ecLayer_Transform_Flip_Vertical", "上下反転", 92},
    {"ecLayer_Transform_Flip_Vertical_Layer", "レイヤーの上下反転", 92},
    {"ecLayer_Transform_Flip_Vertical_Filter", "上下反転", 92},
    {"ecLayer_Transform_PolarCoordinates", "極座標", 92},
    {"ecLayer_Transform_PolarCoordinates2", "極座標", 92},
    {"ecLayer_Transform_Twist", "ねじる", 92},
    {"ecLayer_Transform_Twirl", "渦巻き", 92},
    {"ecLayer_Transform_Wave", "波", 92},
    {"ecLayer_Transform_Floor", "床", 92},
    {"ecLayer_Transform_Floor2", "床", 92},
    {"ecLayer_Transform_Free", "画像の自由変形", 92},
    {"ecLayer_Transform_BothFree", "画像と選択範囲の自由変形", 92},
    {"ecLayer_Fill_Color", "塗りつぶし", 92},
    {"ecLayer_Fill_Gradient", "グラデーション", 34},
    {"ecLayer_Fill_Seed", "塗りつぶし", 33},
    {"ecLayer_Fill_Flood", "塗りつぶし", 33},
    {"ecLayer_Erase_Cut", "レイヤーの切り取り", 92},
    {"ecLayer_Erase_Clear", "削除", 92},
    {"ecLayer_Erase_Seed", "マジック消しゴム", 4},
    {"ecLayer_Erase_Flood", "マジック消しゴム", 4},
    {"ecLayer_Figure_Rectangle", "矩形塗りつぶし", 29},
    {"ecLayer_Figure_Ellipse", "楕円塗りつぶし", 30},
    {"ecLayer_Figure_Polygon", "多角形塗りつぶし", 31},
    {"ecLayer_Figure_Text", "文字描画", 42},
    {"ecLayer_Draw_Stroke", "ストローク", 22},
    {"ecLayer_Draw_Tiles", "タイル", 92},
    {"ecLayer_Draw_Clouds", "雲模様", 92},
    {"ecLayer_Draw_CloudsRocks", "雲模様・岩模様", 92},
    {"ecLayer_Draw_Plasma", "プラズマ", 92},
    {"ecLayer_Adjustment_Invert_Layer", "色調反転", 92},
    {"ecLayer_Adjustment_Invert_Filter", "色調反転", 92},
    {"ecLayer_Adjustment_Levels", "レベル補正", 92},
    {"ecLayer_Adjustment_ColorBalance_Gamma", "ガンマ補正", 92},
    {"ecLayer_Adjustment_ColorBalance_Color", "カラーバランス", 92},
    {"ecLayer_Adjustment_BrightnessContrast", "明るさ・コントラスト", 92},
    {"ecLayer_Adjustment_Solarize", "ソラリゼーション", 92},
    {"ecLayer_Adjustment_Posterize", "ポスタリゼーション", 92},
    {"ecLayer_Adjustment_HueSaturation", "色相・彩度", 92},
    {"ecLayer_Adjustment_GradientMap", "グラデーションマップ", 92},
    {"ecLayer_Adjustment_Grayscale", "グレースケール", 92},
    {"ecLayer_Adjustment_Binarize", "モノクロ2階調", 92},
    {"ecLayer_Filter_Blur", "ぼかし", 92},
    {"ecLayer_Filter_Blur_More", "ぼかし(強)", 92},
    {"ecLayer_Filter_Blur_MotionBlur", "ぼかし(移動)", 92},
    {"ecLayer_Filter_Blur_RadialBlur", "ぼかし(ズーム)", 92},
    {"ecLayer_Filter_Blur_GaussianBlur", "ぼかし(ガウス)", 92},
    {"ecLayer_Filter_Sharpen", "シャープ", 92},
    {"ecLayer_Filter_Sharpen_More", "シャープ(強)", 92},
    {"ecLayer_Filter_Sharpen_Custom", "シャープ(カスタム)", 92},
    {"ecLayer_Filter_Custom", "カスタム", 92},
    {"ecLayer_Filter_FindEdges", "輪郭検出", 92},
    {"ecLayer_Filter_Noise", "ノイズ", 92},
    {"ecLayer_Filter_Emboss", "エンボス", 92},
    {"ecLayer_Filter_Diffuse", "拡散", 92},
    {"ecLayer_Filter_Mosaic", "モザイク", 92},
    {"ecLayer_Filter_Median", "明るさの中間値", 92},
    {"ecLayer_Filter_Lighting", "照明", 92},
    {"ecLayer_Filter_ColorHalftone", "カラーハーフトーン", 92},
    {"ecLayer_Alpha_Fill", "透明部分の塗りつぶし", 92},
    {"ecLayer_Alpha_Invert", "透明部分を反転", 92},
    {"ecLayer_Alpha_ViaSelection", "透明部分を選択範囲で置き換え", 92},
    {"ecLayer_Alpha_ViaDensity", "輝度 -> 透明度", 92},
    {"ecLayerset_Create", "新規レイヤーセット", 50},
    {"ecLayerset_Duplicate", "レイヤーセットを複製", 92},
    {"ecLayerset_Delete", "レイヤーセットを削除", 92},
    {"ecLayerset_Merge", "レイヤーセットを結合", 92},
    {"ecLayerset_Order", "レイヤーの順序", 92},
    {"ecMask_Create_New", "新規マスク", 50},
    {"ecMask_Create_ViaLayer", "レイヤーからマスクを作成", 50},
    {"ecMask_Create_Duplicate", "マスクの複製", 50},
    {"ecMask_Delete", "マスクの削除", 51},
    {"ecMask_Merge", "マスクの合成", 92},
    {"ecMask_Property_Offset", "マスクの移動", 92},
    {"ecMask_Property_Crop", "マスクの表示範囲外を削除", 92},
    {"ecMask_Property_Order", "マスクの順序", 92},
    {"ecMask_Property_Name", "マスクの名前", 92},
    {"ecMask_Property_Activate", "選択", 92},
    {"ecMask_Property_Enabled", "選択範囲を使用", 92},
    {"ecMask_Fill_All", "すべて選択", 92},
    {"ecMask_Fill_None", "選択解除", 92},
    {"ecMask_Fill_Seed", "自動選択", 39},
    {"ecMask_Fill_Flood", "自動選択", 39},
    {"ecMask_Fill_ColorRange", "色域指定", 92},
    {"ecMask_Figure_Rectangle", "矩形選択", 35},
    {"ecMask_Figure_Ellipse", "楕円選択", 36},
    {"ecMask_Figure_Polygon", "多角形選択", 37},
    {"ecMask_Figure_Text", "文字選択", 43},
    {"ecMask_Filter_Inflate", "選択範囲の拡張", 92},
    {"ecMask_Filter_Deflate", "選択範囲の縮小", 92},
    {"ecMask_Adjustment_Invert", "選択範囲の反転", 92},
    {"ecMask_Transform_Free", "選択範囲の自由変形", 92},
    {"ecMask_Paste_New", "貼り付け", 92},
    {"ecRuler_Create_New", "定規の作成", 50},
    {"ecRuler_Remove", "定規の削除", 51},
    {"ecRuler_Move", "定規の移動", 97},
    {"ecRuler_Activate", "定規の選択", 97},
    {"ecRuler_Change_Title", "定規の名前", 97},
    {"ecRuler_Dens", "定規の不透明度", 97},
    {"ecRuler_Visible", "定規の表示", 97},
    {"ecRuler_Paste", "貼り付け", 97},
    {"ecRuler_Edit_Pers", "定規の編集", 97},
    {"ecRuler_Edit_Pers_Floor", "定規の編集", 97},
    {"ecRuler_Rot_Pers", "定規の編集", 97},
    {"ecRuler_Option_Pers", "定規の編集", 97},
    {"ecRuler_Edit_Parallel", "定規の編集", 97},
    {"ecRuler_Opt_Parallel", "定規の編集", 97},
    {"ecRuler_Move_Radiant", "定規の編集", 97},
    {"ecRuler_Optiton_Radiant", "定規の編集", 97},
    {"ecRuler_Move_Circle", "定規の編集", 97},
    {"ecRuler_Opt_Circle", "定規の編集", 97},
    {"ecRuler_Opt_Circle2", "定規の編集", 97},
    {"ecVisibility_Layer_All", "すべてのレイヤーの表示", 92},
    {"ecVisibility_Layer_Only", "指定したレイヤーのみ表示", 92},
    {"ecVisibility_Layer_Flip", "レイヤーの表示状態の反転", 92},
    {"ecVisibility_Selection_Walkants", "選択範囲の境界線", 92},
    {"ecLayer_Merge_Visible2", "表示レイヤーの結合", 92},
    {"ecImage_Property_Size_Crop2", "画像の切り抜き", 92},
    {"ecLayer_Property_Offset2", "レイヤー移動", 40},
    {"ecLayer_Property_Clipping_Groupbind2", "クリッピンググループの結合", 92},
    {"ecLayer_Property_Clipping", "複数レイヤーのクリッピング", 92},
    {"ecMask_Create_ViaLayerset", "レイヤーセットからマスクを作成", 50},
    {"ecRuler_Create_Duplicate", "定規の複製", 50},
};

// Identifiers that do not follow the spelling rule. They are what existing
// batch-report readers look for, so they stay exactly as they are, commas
// included.
struct SIdentException {
    // The lookup takes the first row with this code and then leaves the spelling rule aside, so a
    // second row for the same kind would have no effect.
    TEventCode code;
    const char* ident;
};
// Some rows drop a trailing 2, so that two kinds report alike: ecImage_Property_Size and
// ecImage_Property_Size2 both give "image.property.size". An identifier therefore does not always
// lead back to one kind. Other kinds ending in 2 have no row and keep the digit, such as
// ecLayer_Merge_Visible2 with "layer.merge.visible2".
constexpr SIdentException kIdentExceptions[] = {
    {ecImage_Property_Size2, "image.property.size"},
    {ecImage_Transform_Scale2, "image.transform.scale"},
    {ecImage_Transform_Scale3, "image.transform.scale"},
    {ecLayer_Property_Clipping_GroupRelease, "layer.property.clipping.group.release"},
    {ecLayer_Property_Clipping_Groupbind, "layer.property.clipping.group.bind"},
    {ecLayer_Transform_Scale_Layer2, "layer.transform.scale.layer"},
    {ecLayer_Transform_Scale_Filter2, "layer.transform.scale.filter"},
    {ecLayer_Transform_Rotate_Layer2, "layer.transform.rotate.layer"},
    {ecLayer_Transform_Rotate_Filter2, "layer.transform.rotate.filter"},
    {ecLayer_Transform_PolarCoordinates2, "layer.transform.polarcoordinates"},
    {ecLayer_Transform_Floor2, "layer.transform.floor"},
    {ecLayerset_Create, "layerset.create.new"},
    {ecLayerset_Duplicate, "layerset.create.duplicate"},
    {ecLayerset_Order, "layerset.property.order"},
    {ecMask_Transform_Free, "mask.transform"},
    {ecRuler_Remove, "ruler.delete"},
    {ecRuler_Change_Title, "ruler.change.name"},
    {ecRuler_Optiton_Radiant, "ruler,option.radiant"},
    {ecRuler_Move_Circle, "ruler,move.circle"},
    {ecRuler_Opt_Circle, "ruler,opt.circle"},
    {ecRuler_Opt_Circle2, "ruler,opt.circle2"},
};

// The highest group a packet header can have that opens an event.
constexpr int32_t kGroupMax = 81;

// The compact, hand-kept form of the packet lookup. SPacketTable spreads these rows over a full
// array, so the order of the rows matters only if a pair of group and code is listed twice; the
// later row would then win.
struct SCodeMap {
    // Used unchecked as the first index of SPacketTable::ec, so it must not exceed kGroupMax.
    // Filter rows belong under 32: tableGroup sends groups 33, 34, 35 and 38 there, and a row
    // entered under one of those would not be found.
    uint8_t group;
    // A kind can have rows under more than one group: ecLayer_Delete is opened by codes 1 and 114
    // of group 4 and by code 8 of group 5.
    TEventCode ec;
    // An initializer_list does not own its elements, it refers to an array made along with it. For
    // the rows of the namespace-scope table that array lives as long as the table; a row built in
    // a function and returned from it would refer to an array that is gone.
    std::initializer_list<uint8_t> codes;
};

// One row per kind and group: the packet codes of that group that open it.
// The filter groups share the rows of group 32.
const SCodeMap kPacketMap[] = {
    {2, ecImage_Create_New, {0, 8}},
    {2, ecImage_Property_Color, {1}},
    {2, ecImage_Property_Size, {2, 37}},
    {2, ecImage_Transform_Scale, {3, 9}},
    {2, ecImage_Transform_Rotate_90, {4}},
    {2, ecImage_Transform_Rotate_270, {5}},
    {2, ecImage_Property_Size_Crop, {6}},
    {2, ecLayer_Merge_Visible, {7, 10, EVP_COMBINE_VISIBLE}},
    {2, ecImage_Transform_Scale2, {12, 38, 39}},
    {2, ecVisibleLayer_Transform_Flip_Horizontal, {16}},
    {2, ecVisibleLayer_Transform_Flip_Vertical, {17}},
    {2, ecVisibleLayer_Transform_Rotate_180, {18}},
    {2, ecVisibleLayer_Adjustment_Invert, {19}},
    {2, ecVisibility_Layer_All, {24}},
    {2, ecVisibility_Layer_Only, {25, 27}},
    {2, ecVisibility_Layer_Flip, {26}},
    {2, ecImage_Transform_Flip_Horizontal, {32}},
    {2, ecImage_Transform_Flip_Vertical, {33}},
    {2, ecImage_Transform_Rotate_180, {34}},
    {2, ecImage_Adjustment_Invert, {35}},
    {2, ecEvent_Begin, {254}},
    {2, ecEvent_End, {255}},
    // Written by the recorder but without a kind of their own before.
    {2, ecLayer_Merge_Visible2, {13}},
    {2, ecImage_Property_Size_Crop2, {36}},

    {4, ecLayer_Create_New, {0, 11, 14}},
    {4, ecLayer_Delete, {1, 114}},
    {4, ecLayer_Erase_Clear, {2, 143}},
    {4, ecLayer_Create_Duplicate, {3, 115}},
    {4, ecLayer_Property_Order, {4, 112, 113}},
    {4, ecLayer_Merge_Down, {5, 10, 85}},
    {4, ecLayer_Property_Offset, {6, 7, 12, 13, 66, 67, 96, 128, 129, 130}},
    {4, ecLayer_Property_Crop, {8, 142}},
    {4, ecLayer_Erase_Cut, {9}},
    {4, ecLayer_Property_Blend_Mode, {16, 21}},
    {4, ecLayer_Property_Blend_Opacity, {17, 116}},
    {4, ecLayer_Property_Visibility, {18, 81}},
    {4, ecLayer_Property_Name, {19, 26}},
    {4, ecLayer_Property_Protect_Alpha, {20, 117}},
    {4, ecLayer_Alpha_Fill, {24}},
    {4, ecLayer_Alpha_Invert, {25}},
    {4, ecLayer_Transform_Flip_Horizontal_Layer, {32, 132, 133, 144, 145}},
    {4, ecLayer_Transform_Flip_Vertical_Layer, {33, 134, 135, 146, 147}},
    {4, ecLayer_Transform_Rotate_180_Layer, {34, 138, 149}},
    {4, ecLayer_Adjustment_Invert_Layer, {35}},
    {4, ecLayer_Transform_Rotate_90_Layer, {36, 136, 148}},
    {4, ecLayer_Transform_Rotate_270_Layer, {37, 140, 150}},
    {4, ecLayer_Transform_Rotate_Layer, {38}},
    {4, ecLayer_Transform_Scale_Layer, {39}},
    {4, ecLayer_Transform_Rotate_Layer2, {40}},
    {4, ecLayer_Transform_Scale_Layer2, {41}},
    {4, ecLayer_Transform_Flip_Horizontal, {48}},
    {4, ecLayer_Transform_Flip_Vertical, {49}},
    {4, ecLayer_Transform_Rotate_180, {50}},
    {4, ecLayer_Adjustment_Invert_Filter, {51}},
    {4, ecLayer_Property_Clipping_On, {52}},
    {4, ecLayer_Property_Clipping_Off, {53}},
    {4, ecLayer_Property_Clipping_GroupRelease, {54}},
    {4, ecLayer_Property_Clipping_Groupbind, {55}},
    {4, ecLayer_Transform_Free, {56, 80, 131}},
    {4, ecLayer_Transform_BothFree, {57}},
    {4, ecLayer_Property_Link, {64}},
    {4, ecLayer_Property_Unlink, {65}},
    {4, ecLayer_Property_Draw_Text, {68}},
    {4, ecLayer_Property_Move_Text, {69}},
    {4, ecLayer_Property_Rasterize_Text, {70}},
    {4, ecLayer_Property_Select_Text, {71}},
    {4, ecLayer_Property_Paste_TextLayer, {72}},
    {4, ecLayer_Create_Paste, {119}},
    {4, ecLayer_Property, {160}},
    {4, ecLayer_Property_Offset2, {73}},
    {4, ecLayer_Property_Clipping_Groupbind2, {86}},
    {4, ecLayer_Property_Clipping, {118}},

    {5, ecLayer_Property_LinkLevel_Down, {0}},
    {5, ecLayer_Property_LinkLevel_Up, {1}},
    {5, ecLayer_Delete, {8}},
    {5, ecLayer_Property_Offset, {9, 10}},
    {5, ecLayer_Property_Order, {11}},
    {5, ecLayer_Merge_Link, {12}},
    {5, ecLayer_Delete_Link, {13}},
    {5, ecLayer_Property_Visibility, {16}},

    {6, ecLayer_Fill_Color, {0, 5}},
    {6, ecLayer_Figure_Rectangle, {1}},
    {6, ecLayer_Fill_Gradient, {2}},
    {6, ecLayer_Figure_Ellipse, {3, 6, 10}},
    {6, ecLayer_Figure_Polygon, {4, 11}},
    {6, ecLayer_Fill_Flood, {7}},
    {6, ecLayer_Erase_Flood, {8}},
    {6, ecMask_Fill_Flood, {9}},

    {7, ecLayerset_Create, {1, 16}},
    {7, ecLayerset_Order, {2}},
    {7, ecLayerset_Delete, {3}},
    {7, ecLayerset_Merge, {4}},
    {7, ecLayerset_Duplicate, {5}},

    {10, ecMask_Create_New, {0}},
    {10, ecMask_Fill_None, {1}},
    {10, ecMask_Delete, {2}},
    {10, ecMask_Adjustment_Invert, {3}},
    {10, ecMask_Create_Duplicate, {4}},
    {10, ecMask_Property_Activate, {5}},
    {10, ecMask_Property_Crop, {6}},
    {10, ecMask_Property_Order, {7}},
    {10, ecMask_Property_Offset, {8}},
    {10, ecMask_Merge, {9}},
    {10, ecMask_Filter_Inflate, {10, 25}},
    {10, ecLayer_Create_Split, {11, 24}},
    {10, ecMask_Property_Name, {12, 15}},
    {10, ecVisibility_Selection_Walkants, {13}},
    {10, ecMask_Property_Enabled, {14}},
    {10, ecMask_Figure_Rectangle, {16}},
    {10, ecMask_Figure_Ellipse, {17, 19, 27}},
    {10, ecMask_Figure_Polygon, {18, 28}},
    {10, ecMask_Fill_All, {20}},
    {10, ecLayer_Alpha_ViaSelection, {21}},
    {10, ecMask_Create_ViaLayer, {23}},
    {10, ecMask_Filter_Deflate, {26}},
    {10, ecMask_Transform_Free, {32, 33}},
    {10, ecMask_Create_ViaLayerset, {34}},

    {12, ecLayer_Create_Paste, {0, 1, 3, 4}},
    {12, ecImage_Create_Open, {2, 5}},

    {13, ecLayer_Fill_Seed, {0, 2}},
    {13, ecMask_Fill_Seed, {1, 3}},
    {13, ecLayer_Erase_Seed, {4, 5}},
    {13, ecLayer_Figure_Text, {16}},
    {13, ecMask_Figure_Text, {17}},
    {13, ecMask_Fill_ColorRange, {32}},
    {13, ecMask_Paste_New, {33}},

    {14, ecRuler_Create_New, {0}},
    {14, ecRuler_Create_Duplicate, {1}},
    {14, ecRuler_Remove, {2}},
    {14, ecRuler_Move, {3}},
    {14, ecRuler_Activate, {4}},
    {14, ecRuler_Change_Title, {5}},
    {14, ecRuler_Dens, {6}},
    {14, ecRuler_Visible, {7}},
    {14, ecRuler_Paste, {8}},
    {14, ecRuler_Edit_Pers, {16}},
    {14, ecRuler_Edit_Pers_Floor, {17}},
    {14, ecRuler_Rot_Pers, {18}},
    {14, ecRuler_Option_Pers, {19}},
    {14, ecRuler_Edit_Parallel, {33, 37}},
    {14, ecRuler_Opt_Parallel, {34}},
    {14, ecRuler_Move_Radiant, {35}},
    {14, ecRuler_Optiton_Radiant, {36}},
    {14, ecRuler_Move_Circle, {38}},
    {14, ecRuler_Opt_Circle, {39}},
    {14, ecRuler_Opt_Circle2, {40}},

    {32, ecLayer_Filter_Blur, {0, 64}},
    {32, ecLayer_Filter_Blur_More, {1, 65}},
    {32, ecLayer_Filter_Blur_MotionBlur, {2, 4}},
    {32, ecLayer_Filter_Blur_RadialBlur, {3, 66}},
    {32, ecLayer_Filter_Sharpen, {8, 12}},
    {32, ecLayer_Filter_Sharpen_More, {9, 13}},
    {32, ecLayer_Filter_Sharpen_Custom, {10, 14}},
    {32, ecLayer_Adjustment_Levels, {16, 60}},
    {32, ecLayer_Adjustment_ColorBalance_Gamma, {17}},
    {32, ecLayer_Adjustment_BrightnessContrast, {18, 62}},
    {32, ecLayer_Adjustment_HueSaturation, {19, 61, 113}},
    {32, ecLayer_Adjustment_Grayscale, {20, 87}},
    {32, ecLayer_Adjustment_Posterize, {21, 27}},
    {32, ecLayer_Filter_Noise, {22, 25}},
    {32, ecLayer_Filter_Mosaic, {23, 26}},
    {32, ecLayer_Adjustment_ColorBalance_Color, {24}},
    {32, ecLayer_Filter_Blur_GaussianBlur, {32, 67, 112}},
    {32, ecLayer_Transform_Twist, {33}},
    {32, ecLayer_Filter_Emboss, {34, 50}},
    {32, ecLayer_Transform_Wave, {35, 69, 80, 85}},
    {32, ecLayer_Draw_Tiles, {36, 73}},
    {32, ecLayer_Draw_CloudsRocks, {37, 38, 72}},
    {32, ecLayer_Filter_Lighting, {39, 74}},
    {32, ecLayer_Transform_Floor, {40}},
    {32, ecLayer_Filter_ColorHalftone, {48}},
    {32, ecLayer_Adjustment_Binarize, {49}},
    {32, ecLayer_Filter_Custom, {51}},
    {32, ecLayer_Alpha_ViaDensity, {52, 63}},
    {32, ecLayer_Filter_FindEdges, {53}},
    {32, ecLayer_Adjustment_GradientMap, {54}},
    {32, ecLayer_Transform_PolarCoordinates, {55}},
    {32, ecLayer_Adjustment_Solarize, {56}},
    {32, ecLayer_Transform_Scale_Filter, {57}},
    {32, ecLayer_Transform_Rotate_Filter, {58}},
    {32, ecLayer_Filter_Diffuse, {59}},
    {32, ecLayer_Transform_Twirl, {68}},
    {32, ecLayer_Draw_Clouds, {70}},
    {32, ecLayer_Draw_Plasma, {71}},
    {32, ecLayer_Adjustment_Invert_Filter, {81}},
    {32, ecLayer_Transform_Flip_Horizontal_Filter, {82}},
    {32, ecLayer_Transform_Flip_Vertical_Filter, {83}},
    {32, ecLayer_Transform_Rotate_180_Filter, {84}},
    {32, ecLayer_Filter_Median, {86}},
    {32, ecLayer_Transform_Scale_Filter2, {96}},
    {32, ecLayer_Transform_Rotate_Filter2, {97}},
    {32, ecLayer_Transform_PolarCoordinates2, {98}},
    {32, ecLayer_Transform_Floor2, {99}},
};

// The group whose rows a packet group reads; -1 for a group that opens no
// event by its code (status, information, stroke begin) or is unknown.
int32_t tableGroup(uint8_t group) {
    // A new group needs a case here as well as rows in kPacketMap. With rows alone, its packets
    // would still come out as ecNop.
    switch (group) {
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 10:
    case 12:
    case 13:
    case 14:
        return group;
    // The filter groups share one set of codes, so code 0 means ecLayer_Filter_Blur in group 32
    // just as in group 38. Groups 36 and 37 are not among them and fall to the default.
    case 32:
    case 33:
    case 34:
    case 35:
    case 38:
        return 32;
    default:
        // The return type is wider than a group, so -1 cannot be confused with any group from 0 to
        // 255.
        return -1;
    }
}

// The expanded lookup, one byte for each pair of group and code, 82 times 256 or 20992 bytes. It
// trades that memory for a lookup without a search, and its constructor is the one place that
// writes to it.
struct SPacketTable {
    // Zeroed first, so a pair that no row names stays 0, which is the row of ecNop. An entry is
    // one byte, so event codes have to stay at or below 255; a larger one would be cut to its low
    // 8 bits and come back as another kind.
    uint8_t ec[kGroupMax + 1][256] = {};
    SPacketTable() {
        // A row such as group 2 with codes 2 and 37 sets ec[2][2] and ec[2][37] to
        // ecImage_Property_Size. The codes need no range check, as a uint8_t cannot pass the 256
        // columns.
        for (const SCodeMap& m : kPacketMap)
            for (uint8_t c : m.codes) ec[m.group][c] = m.ec;
    }
};

const SPacketTable& packetTable() {
    // Built at the first call and kept until the program ends. The language guarantees that the
    // constructor runs once even when several threads arrive together, and afterwards the table is
    // only read, so callers need no lock.
    static const SPacketTable table;
    return table;
}

// A range of opcodes that stand for the same kind. Both ends belong to it, so a single opcode has
// first equal to last.
struct SOldestMap {
    uint16_t first, last;
    TEventCode ec;
};
// Searched from the top, and the first range that holds the opcode wins. The rows are not sorted
// by opcode (305 stands before 256), so the scan must not stop early at a larger first value, and
// a binary search would need them reordered.
constexpr SOldestMap kOldestMap[] = {
    {0, 4, ecLayer_Draw_Stroke},
    {305, 305, ecLayer_Draw_Stroke},
    {256, 256, ecLayer_Create_New},
    {257, 257, ecLayer_Delete},
    {258, 258, ecLayer_Merge_Visible},
    {259, 259, ecLayer_Create_Duplicate},
    {260, 260, ecLayer_Property_Order},
    {261, 261, ecLayer_Merge_Down},
    {272, 272, ecEvent_Undo},
    {273, 273, ecLayer_Property_Activate},
    {274, 274, ecLayer_Property_Visibility},
    {277, 277, ecLayer_Property_Visibility},
    {275, 275, ecLayer_Property_Blend_Opacity},
    {276, 276, ecLayer_Property_Blend_Mode},
    {288, 288, ecLayer_Transform_Flip_Vertical_Layer},
    {289, 289, ecLayer_Transform_Flip_Horizontal_Layer},
    {290, 290, ecLayer_Transform_Rotate_180_Layer},
    {291, 291, ecLayer_Adjustment_Invert_Layer},
    {292, 292, ecLayer_Erase_Clear},
    {293, 293, ecLayer_Fill_Color},
    {294, 294, ecLayer_Property_Offset},
    {295, 296, ecLayer_Figure_Rectangle},
    {297, 297, ecLayer_Figure_Polygon},
    {304, 304, ecLayer_Figure_Polygon},
    {512, 512, ecImage_Create_New},
    {520, 520, ecImage_Create_New},
    {513, 513, ecImage_Property_Color},
    {514, 514, ecImage_Property_Size},
    {515, 515, ecImage_Transform_Scale},
    {516, 516, ecImage_Transform_Rotate_90},
    {517, 517, ecImage_Transform_Rotate_270},
    {528, 528, ecVisibleLayer_Transform_Flip_Vertical},
    {529, 529, ecVisibleLayer_Transform_Flip_Horizontal},
    {530, 530, ecVisibleLayer_Transform_Rotate_180},
    {531, 531, ecVisibleLayer_Adjustment_Invert},
    {65535, 65535, ecEvent_End},
};

// The guard in front of each access to kRows. It takes a signed 32-bit code because the public
// queries accept plain integers, so negative numbers are refused along with EVENT_CODE_COUNT and
// above.
bool inTable(int32_t code) {
    return code >= 0 && code < EVENT_CODE_COUNT;
}

} // namespace

// Maps a packet header to the kind of event it opens, or to ecNop when it opens none. For group 35
// and code 112, tableGroup gives 32 and the table entry [32][112] is
// ecLayer_Filter_Blur_GaussianBlur. ecNop does not tell an unknown packet from a known one that
// merely opens no event, so it is no test for a damaged stream.
TEventCode packetToEventCode(uint8_t group, uint8_t code) {
    if (group > kGroupMax) return ecNop;
    // Must come before the table lookup. In these two groups the code is a number of points and
    // not an operation, so whatever its value the answer is a stroke; tableGroup has no case for
    // them and would turn them into ecNop.
    if (group == EVG_STROKE_BATCH || group == EVG_STROKE_LAST) return ecLayer_Draw_Stroke;
    const int32_t g = tableGroup(group);
    if (g < 0) return ecNop;
    // g is one of the groups tableGroup lets through, 32 at most, and code is a byte, so both
    // indexes lie inside the array.
    return TEventCode(packetTable().ec[g][code]);
}

// Opcodes 295 and 296 both give ecLayer_Figure_Rectangle through one range, while 300 lies in no
// range and gives ecNop. Several opcodes may lead to one kind, so the way back to the opcode is
// not unique.
TEventCode convertOldestEventCode(uint16_t opcode) {
    for (const SOldestMap& m : kOldestMap)
        if (opcode >= m.first && opcode <= m.last) return m.ec;
    return ecNop;
}

// The text is a literal that lives as long as the program, so the caller may keep the pointer and
// must not free it. An empty result means either ecNop or a code outside the table.
const char* eventCodeName(int32_t code) {
    return inTable(code) ? kRows[code].name : "";
}

// Unlike the name, the symbol of ecNop is not empty, so here an empty result means only that the
// code lies outside the table.
const char* eventCodeSymbol(int32_t code) {
    return inTable(code) ? kRows[code].symbol : "";
}

int32_t eventCodeImageIndex(int32_t code) {
    return inTable(code) ? kRows[code].picture : 92;
}

// Builds the dotted identifier of a kind in a fixed order: no identifier for ecNop or an unknown
// code, then the listed exceptions, then the spelling rule. The order matters because the rule
// gives a result for any symbol and would hide an exception tried after it.
std::string eventCodeIdent(int32_t code) {
    if (!inTable(code) || code == ecNop) return {};
    for (const SIdentException& e : kIdentExceptions)
        if (e.code == code) return e.ident;
    // The rule turns "ecImage_Transform_Rotate_90" into "image.transform.rotate.90". Capitals
    // inside a word are lowered but do not split it, so ecMask_Fill_ColorRange becomes
    // "mask.fill.colorrange".
    std::string s = kRows[code].symbol + 2; // without "ec"
    // Works on ASCII ranges instead of tolower, so the result does not depend on the locale.
    // Digits pass unchanged.
    for (char& c : s) {
        if (c == '_')
            c = '.';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return s;
}

// Packs the gradient settings into the narrower fields of the packet record. The casts keep only
// the low bits: gradRepCnt has to fit 16 bits and the three mode values 8 bits each to survive
// unchanged. slotLen is stored as passed, so the caller answers for its value.
void makeGradType(SEvGradType& out, const SGradAttr& attr, uint16_t slotLen) {
    // Clears the whole record first, so bytes that no assignment below reaches are 0 and not
    // leftovers of the caller's memory.
    std::memset(&out, 0, sizeof out);
    out.kind = uint8_t(attr.gradType);
    out.map = uint8_t(attr.gradMap);
    out.rep = uint8_t(attr.gradRep);
    out.repCnt = uint16_t(attr.gradRepCnt);
    out.slotlen = slotLen;
}

// Fills the record for a filter with count entries of eachLen bytes. The total is worked out here
// from the two values stored beside it, so the three fields agree as long as the product fits 16
// bits.
void makeFilterComplex(SEvFilterComplex& out, uint16_t layer, uint16_t select, uint16_t eachLen,
                       uint16_t count) {
    std::memset(&out, 0, sizeof out);
    out.layer = layer;
    out.select = select;
    // 4 entries of 12 bytes give 48. The product must stay at or below 65535, since the field
    // takes only the low 16 bits. The cast to uint32_t matters too: two uint16_t values would be
    // multiplied as signed int, where 65535 times 65535 overflows.
    out.allLen = uint16_t(uint32_t(count) * eachLen);
    out.count = count;
    out.eachLen = eachLen;
}
