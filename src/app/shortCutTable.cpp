/*
 * Holds the fixed data behind the shortcuts: command ids with their names, the row ranges that
 * sort them into groups, and the maps from tools to commands. Groups are not stored per command
 * but follow from the row, so an id goes through shortCutRowOfCommand and the row then gives both
 * types. Row order therefore has to agree with the ranges, and the other arrays with their enums.
 * The key functions work apart from the table and decide which keys can be bound and how they are
 * written.
 */
#include <iterator>

#include "app/shortCutManager.h"
#include "platform/VirtualKeys.h"

// Ids are not sorted (62 stands between 54 and 55), so a row is found by searching. Inserting or
// removing a row shifts all later ones, and SHORTCUT_ROWS, kMainRanges, kSubRanges and the bounds
// in the manager have to follow. Surplus rows fail to compile, but a shortfall leaves rows with a
// null name, which the name search would read.
const SShortCutSet ShortCutCommands[SHORTCUT_ROWS] = {
    {0, ""},
    // file
    {16, "新規作成"},
    {17, "クリップボードから新規作成"},
    {18, "開く"},
    {19, "イベントを開く"},
    {20, "閉じる"},
    {21, "上書き保存"},
    {22, "名前をつけて保存"},
    {23, "イベントを保存"},
    {24, "復帰"},
    {25, "TWAIN32機器から入力"},
    {26, "レイヤを保存"},
    {28, "用紙設定"},
    {29, "印刷プレビュー"},
    {30, "印刷"},
    {31, "イベントをアップロード"},
    {32, "終了"},
    // edit
    {48, "元に戻す"},
    {49, "やり直し"},
    {50, "切り取り"},
    {51, "コピー"},
    {52, "画像全体をコピー"},
    {53, "貼り付け"},
    {54, "描画色で塗りつぶし"},
    {62, "背景色で塗りつぶし"},
    {55, "消去"},
    {56, "輝度->透明度"},
    {57, "メモリを解放"},
    {58, "イベント記録の中止"},
    {59, "ショートカットキーの設定"},
    {60, "プリセットファイルの編集"},
    {61, "環境設定"},
    // image
    {64, "画像サイズ"},
    {65, "切り抜き"},
    {66, "画像解像度"},
    {67, "画像背景色"},
    {68, "左右反転"},
    {69, "上下反転"},
    {70, "90度回転(時計回り)"},
    {71, "90度回転(反時計回り)"},
    {72, "180度回転"},
    {73, "色調反転"},
    // layer
    {80, "新規レイヤ"},
    {110, "新規レイヤーセット"},
    {81, "レイヤを複製"},
    {82, "レイヤを削除"},
    {83, "選択部分を複製"},
    {84, "選択部分を分離"},
    {85, "下のレイヤでクリッピング"},
    {86, "クリッピンググループの解除"},
    {87, "クリッピンググループの結合"},
    {88, "すべて透明化"},
    {89, "すべて不透明化"},
    {90, "透明部分を反転"},
    {91, "選択範囲で置き換え"},
    {92, "透明部分を保護"},
    {93, "下のレイヤと結合"},
    {94, "表示レイヤの結合"},
    {95, "表示レイヤと背景を統合"},
    {96, "左右反転"},
    {97, "上下反転"},
    {98, "90度回転(時計回り)"},
    {99, "90度回転(反時計回り)"},
    {100, "180度回転"},
    {101, "回転"},
    {102, "拡大縮小"},
    {111, "自由な形"},
    {103, "自由変形"},
    {104, "選択レイヤ以外隠す"},
    {105, "すべて表示"},
    {106, "すべて隠す"},
    {107, "表示状態を反転"},
    {108, "表示範囲外を削除"},
    {109, "レイヤのプロパティ"},
    // selection and mask
    {128, "すべて選択"},
    {129, "選択を解除"},
    {130, "選択範囲を反転"},
    {131, "色域指定"},
    {132, "1ピクセル拡張"},
    {133, "1ピクセル縮小"},
    {134, "拡張"},
    {135, "縮小"},
    {136, "自由変形"},
    {137, "新規マスク"},
    {138, "レイヤの濃度から新規作成"},
    {139, "レイヤのと透明部分から新規作成"},
    {140, "マスクを複製"},
    {141, "マスクを削除"},
    {142, "選択範囲を使用"},
    {143, "表示範囲外を削除"},
    {144, "マスクのプロパティ"},
    // filter
    {160, "フィルタの再実行"},
    {161, "レベル補正"},
    {162, "カラーバランス"},
    {163, "明るさ・コントラスト"},
    {164, "色相・彩度"},
    {165, "グレースケール"},
    {166, "色調反転"},
    {167, "ソラリゼーション"},
    {168, "モノクロ2階調"},
    {169, "ポスタリゼーション"},
    {170, "グラデーションマップ"},
    {171, "ぼかし"},
    {172, "ぼかし(強)"},
    {173, "ぼかし(移動)"},
    {174, "ぼかし(ズーム)"},
    {175, "ぼかし(ガウス)"},
    {176, "シャープ"},
    {177, "シャープ(強)"},
    {178, "シャープ(詳細)"},
    {179, "雲模様"},
    {180, "雲模様2"},
    {181, "雲模様・岩模様"},
    {182, "プラズマ"},
    {183, "タイル"},
    {184, "床"},
    {185, "照明"},
    {186, "渦巻き"},
    {187, "波"},
    {188, "極座標"},
    {194, "ノイズ"},
    {195, "拡散"},
    {196, "モザイク"},
    {197, "明るさの中間値"},
    {198, "エンボス"},
    {199, "輪郭検出"},
    {200, "カラーハーフトーン"},
    {201, "カスタム"},
    // view and playback
    {208, "拡大表示"},
    {209, "縮小表示"},
    {210, "等倍表示"},
    {211, "ウィンドウサイズに合わせる"},
    {212, "ウィンドウサイズの調整"},
    {239, "時計回りに回転"},
    {240, "反時計回りに回転"},
    {213, "表示角度をリセット"},
    {214, "表示角90度(時計回り)"},
    {215, "表示角90度(反時計回り)"},
    {216, "表示角180度"},
    {217, "左右反転表示"},
    {219, "画像透明部分"},
    {220, "選択範囲の境界線"},
    {221, "グリッド表示"},
    {222, "アンチエイリアス表示"},
    {223, "スナップ"},
    {224, "スナップ先 - グリッド"},
    {238, "スナップ先 - 定規"},
    {225, "イベント再生の一時停止"},
    {226, "ステップ再生"},
    {227, "再生速度 - ウェイトなし"},
    {228, "再生速度 - 1"},
    {229, "再生速度 - 2"},
    {230, "再生速度 - 3"},
    {231, "再生速度 - 4"},
    {232, "再生速度 - 5"},
    {237, "イベント再生の中止"},
    // ruler
    {1536, "平行線"},
    {1537, "放射線"},
    {1538, "1点透視"},
    {1539, "2点透視"},
    {1540, "3点透視"},
    {1541, "複製"},
    {1542, "削除"},
    {1543, "定規のプロパティ"},
    // window
    {256, "ドキュメント - 重ねて表示"},
    {257, "ドキュメント - 左右に並べて表示"},
    {258, "ドキュメント - 上下に並べて表示"},
    {259, "ドキュメント - アイコンの整列"},
    {260, "ドキュメント - すべてを最小化"},
    {261, "ツール"},
    {262, "オプション"},
    {263, "ナビゲーター"},
    {264, "情報"},
    {265, "イベントログ"},
    {275, "ツールバー"},
    {266, "カラー"},
    {267, "色見本"},
    {268, "ブラシリスト"},
    {269, "レイヤ"},
    {270, "マスク"},
    {271, "ルーペ"},
    {274, "ペン先リスト"},
    {273, "パレット位置を初期化"},
    // help
    {291, "ヘルプ"},
    {289, "Fennomar ZUL Online"},
    {290, "Fennomar ZUL について"},
    // tools
    {512, "鉛筆"},
    {513, "鉛筆-4互換"},
    {514, "鉛筆-3互換"},
    {528, "消しゴム"},
    {531, "マジック消しゴム"},
    {529, "消しゴム-4互換"},
    {530, "消しゴム-3互換"},
    {544, "透明水彩"},
    {545, "透明水彩-4互換"},
    {547, "透明水彩-3互換"},
    {560, "エアーブラシ"},
    {561, "エアーブラシ-4互換"},
    {562, "エアーブラシ-3互換"},
    {576, "ぼかし"},
    {592, "指先"},
    {608, "のばし"},
    {577, "ぼかし-3互換"},
    {593, "指先-3互換"},
    {624, "焼き込み"},
    {640, "覆い焼き"},
    {625, "焼き込み-3互換"},
    {641, "覆い焼き-3互換"},
    {656, "矩形塗りつぶし"},
    {657, "楕円塗りつぶし"},
    {658, "多角形塗りつぶし"},
    {659, "自由塗りつぶし"},
    {672, "塗りつぶし"},
    {673, "グラデーション"},
    {688, "矩形選択"},
    {689, "楕円選択"},
    {690, "多角形選択"},
    {691, "自由選択"},
    {704, "自動選択"},
    {720, "レイヤ移動"},
    {721, "レイヤ移動(選択範囲追随)"},
    {736, "文字描画"},
    {737, "文字選択"},
    {832, "定規編集"},
    {752, "切り抜き"},
    {768, "スポイト"},
    {784, "手のひら"},
    {800, "虫めがね"},
    {816, "前景色・背景色の切り替え"},
    {817, "前景色・背景色の初期化"},
    // commands without a menu
    {1280, "フィルタの再実行(設定ダイアログ表示)"},
    {1312, "次のドキュメントを選択"},
    {1313, "前のドキュメントを選択"},
    {1328, "キャンバス表示の拡大"},
    {1329, "キャンバス表示の縮小"},
    {1372, "表示をリセット"},
    {1330, "キャンバスを背景色で塗りつぶし"},
    {1344, "ツール濃度 - 10%"},
    {1345, "ツール濃度 - 20%"},
    {1346, "ツール濃度 - 30%"},
    {1347, "ツール濃度 - 40%"},
    {1348, "ツール濃度 - 50%"},
    {1349, "ツール濃度 - 60%"},
    {1350, "ツール濃度 - 70%"},
    {1351, "ツール濃度 - 80%"},
    {1352, "ツール濃度 - 90%"},
    {1353, "ツール濃度 - 100%"},
    {1354, "一つ前のブラシを選択"},
    {1355, "一つ後のブラシを選択"},
    {1356, "ブラシ半径の拡大"},
    {1357, "ブラシ半径の縮小"},
    {1373, "ブラシ最小半径の拡大"},
    {1374, "ブラシ最小半径の縮小"},
    {1358, "ペン先の回転(時計回り)"},
    {1359, "ペン先の回転(反時計回り)"},
    {1365, "描画方法 - フリーハンド"},
    {1366, "描画方法 - 単線"},
    {1367, "描画方法 - 曲線"},
    {1368, "描画方法 - 複線"},
    {1369, "描画方法 - 矩形"},
    {1370, "描画方法 - 楕円"},
    {1371, "描画方法 - 多角形"},
    {1360, "アクティブレイヤを上へ移動"},
    {1361, "アクティブレイヤを下へ移動"},
    {1362, "一つ上のレイヤを選択"},
    {1363, "一つ下のレイヤを選択"},
    {1364, "新規レイヤを作成(ダイアログ非表示)"},
};

namespace {

// Indexed by TShortCutMainType; smOther has no text and is caught in mainTypeName.
constexpr const char* kMainTypeNames[] = {"メニュー", "ツール", "その他"};
constexpr const char* kSubTypeNames[] = {"ファイル",
                                         "編集",
                                         "画像",
                                         "レイヤ",
                                         "選択範囲",
                                         "フィルタ",
                                         "表示",
                                         "定規",
                                         "ウィンドウ",
                                         "ヘルプ",
                                         "鉛筆グループ",
                                         "消しゴムグループ",
                                         "透明水彩グループ",
                                         "エアーブラシグループ",
                                         "ぼかしグループ",
                                         "焼き込みグループ",
                                         "図形塗りつぶしグループ",
                                         "塗りつぶしグループ",
                                         "選択グループ",
                                         "自動選択",
                                         "レイヤ移動グループ",
                                         "文字グループ",
                                         "定規編集",
                                         "切り抜き",
                                         "スポイト",
                                         "手のひら",
                                         "虫めがね",
                                         "前景色・背景色の切り替え"};
// Checks the number of names, not their order: two swapped names would still compile.
static_assert(std::size(kSubTypeNames) == sbOther);

// Covers rows start to start + count - 1, so {186, 44} ends at 229 and the next range begins at
// 230.
struct RowRange {
    int start, count;
};
// Inclusive row ranges of the main types: the menu range keeps the empty row
// 0 and ends at 185.
constexpr RowRange kMainRanges[] = {{0, 186}, {186, 44}, {230, 37}};
// One range per subtype in enum order, without gaps from row 1 to 228: {42, 32} ends at 73 and the
// next starts at 74. A longer group needs a higher count and a moved start in each later range.
// Row 229, command 817, lies past the last range, so it is a tool with subtype sbOther.
constexpr RowRange kSubRanges[] = {{1, 16},  {17, 15},  {32, 10}, {42, 32}, {74, 17}, {91, 37}, {128, 28},
                                   {156, 8}, {164, 19}, {183, 3}, {186, 3}, {189, 4}, {193, 3}, {196, 3},
                                   {199, 5}, {204, 4},  {208, 4}, {212, 2}, {214, 4}, {218, 1}, {219, 2},
                                   {221, 2}, {223, 1},  {224, 1}, {225, 1}, {226, 1}, {227, 1}, {228, 1}};
static_assert(std::size(kSubRanges) == sbOther);

// Indexed by TToolDetail, so the order has to follow that enum and not the ids. 784 appears twice
// because two details share one command.
constexpr uint16_t kToolCommands[] = {512, 513, 514, 528, 531, 529, 530, 544, 545, 547, 560,
                                      561, 562, 576, 592, 608, 577, 593, 624, 640, 625, 641,
                                      656, 657, 658, 659, 672, 673, 688, 689, 690, 691, 704,
                                      720, 721, 736, 737, 832, 752, 768, 784, 784, 800};

// Indexed by TToolKind. If TOOL_KIND_COUNT grows without a new entry here, the gap is filled with
// 0, which is sbFile, and it still compiles.
constexpr TShortCutSubType kToolKindSubTypes[TOOL_KIND_COUNT] = {
    sbPencil,    sbEraser,    sbWaterColor, sbAirBrush,  sbBlur, sbBurn,  sbFillRect, sbFill, sbSelectRect,
    sbMagicWand, sbMoveLayer, sbType,       sbRulerEdit, sbCrop, sbSpuit, sbHand,     sbZoom};

bool inRange(const RowRange& r, int row) {
    return row >= r.start && row < r.start + r.count;
}

} // namespace

const std::vector<uint16_t>& shortCutCommandsV1() {
    // Derived from the current table on the first call and kept in its order: of 266 commands 19
    // are left out and 7 older ids are put in, which makes 254.
    static const std::vector<uint16_t> list = [] {
        // The older table lacked a few later commands and had a dated save,
        // filter-menu transforms and a web help entry.
        auto dropped = [](uint16_t c) {
            // A command added to the table has to be listed here too. Otherwise upgradeFromV1
            // takes it for one that old files knew and gives it a keyless entry, and the repair
            // then withholds its default key.
            return c == 62 || c == 111 || c == 239 || c == 240 || c == 275 || c == 291 || c == 817 ||
                   c == 1358 || c == 1359 || (c >= 1365 && c <= 1374);
        };
        std::vector<uint16_t> out;
        for (int row = 1; row < SHORTCUT_ROWS; ++row) {
            uint16_t c = ShortCutCommands[row].command;
            // 288 goes in ahead of 289, the other old ids after the command they follow. None of
            // 288, 27 and 189 to 193 has a row in the table.
            if (c == 289) out.push_back(288);
            if (!dropped(c)) out.push_back(c);
            if (c == 26) out.push_back(27);
            if (c == 188)
                for (uint16_t f = 189; f <= 193; ++f) out.push_back(f);
        }
        return out;
    }();
    return list;
}

const char* mainTypeName(TShortCutMainType type) {
    return type < smOther ? kMainTypeNames[type] : "";
}

const char* subTypeName(TShortCutSubType type) {
    return type < sbOther ? kSubTypeNames[type] : "";
}

TShortCutMainType shortCutMainTypeOfRow(int row) {
    // The sentinel row 0 counts as smMenu here, while shortCutSubTypeOfRow gives it sbOther.
    // Negative rows and rows from 267 on give smOther.
    for (int t = 0; t < 3; ++t)
        if (inRange(kMainRanges[t], row)) return TShortCutMainType(t);
    return smOther;
}

TShortCutSubType shortCutSubTypeOfRow(int row) {
    // The position of the matching range is the subtype. Row 20, command 51, lies past {1, 16} and
    // inside {17, 15}, which is index 1, sbEdit.
    for (int t = 0; t < sbOther; ++t)
        if (inRange(kSubRanges[t], row)) return TShortCutSubType(t);
    return sbOther;
}

int shortCutRowOfCommand(uint16_t command) {
    // 0 is the sentinel's id and the value that lookups return for no command, so it must not find
    // a row. setType and repairAfterLoad take -1 as an unknown command.
    if (command == 0) return -1;
    for (int row = 1; row < SHORTCUT_ROWS; ++row)
        if (ShortCutCommands[row].command == command) return row;
    return -1;
}

uint16_t commandOfToolDetail(TToolDetail detail) {
    // The cast lets one comparison catch values past the end and negative ones alike.
    return size_t(detail) < std::size(kToolCommands) ? kToolCommands[detail] : 0;
}

TShortCutSubType subTypeOfToolKind(TToolKind kind) {
    return kind < TOOL_KIND_COUNT ? kToolKindSubTypes[kind] : sbOther;
}

// Accepts fewer keys than keyName can name: Tab, Space and the arrows have names but are refused
// here. An accepted code may in turn have no name.
bool checkVirtualKey(uint16_t key) {
    switch (key) {
    case vk::BACK:
    case vk::RETURN:
    case vk::SHIFT:
    case vk::CONTROL:
    case vk::MENU:
    case vk::ESCAPE:
    case vk::INSERT:
    case vk::DELETE_:
    case vk::SUBTRACT:
        return true;
    default:
        break;
    }
    // The ranges rely on the numeric order of the key codes. Page Up to Home stops short of the
    // arrows. Numpad 0 to plus takes in multiply; subtract has its own case above because the
    // numpad decimal key right after it stays excluded. Function keys end at F12, although keyName
    // goes up to F24.
    return (key >= vk::PRIOR && key <= vk::HOME) || (key >= '0' && key <= '9') ||
           (key >= 'A' && key <= 'Z') || (key >= vk::NUMPAD0 && key <= vk::ADD) ||
           (key >= vk::DIVIDE && key <= vk::F12) || (key >= vk::OEM_1 && key <= 226);
}

// Codes of digits and letters equal their ASCII characters, so the code itself is the name. Numpad
// digits and function keys are computed from their distance to the first, so F1 + 4 gives F5. An
// unlisted code gives an empty string.
std::string keyName(uint16_t key) {
    // The names of a US keyboard layout; the program has no per-layout names.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, char(key));
    // The prefix keeps Num 3 apart from 3 on the main row, since the two are separate bindings.
    if (key >= vk::NUMPAD0 && key <= vk::NUMPAD9) return "Num " + std::to_string(key - vk::NUMPAD0);
    if (key >= vk::F1 && key <= vk::F24) return "F" + std::to_string(key - vk::F1 + 1);
    switch (key) {
    case vk::BACK:
        return "Backspace";
    case vk::TAB:
        return "Tab";
    case vk::RETURN:
        return "Enter";
    case vk::SHIFT:
        return "Shift";
    case vk::CONTROL:
        return "Ctrl";
    case vk::MENU:
        return "Alt";
    case vk::PAUSE:
        return "Pause";
    case vk::CAPITAL:
        return "Caps Lock";
    case vk::ESCAPE:
        return "Esc";
    case vk::SPACE:
        return "Space";
    case vk::PRIOR:
        return "Page Up";
    case vk::NEXT:
        return "Page Down";
    case vk::END:
        return "End";
    case vk::HOME:
        return "Home";
    case vk::LEFT:
        return "Left";
    case vk::UP:
        return "Up";
    case vk::RIGHT:
        return "Right";
    case vk::DOWN:
        return "Down";
    case vk::INSERT:
        return "Insert";
    case vk::DELETE_:
        return "Delete";
    case vk::MULTIPLY:
        return "Num *";
    case vk::ADD:
        return "Num +";
    case vk::SUBTRACT:
        return "Num -";
    case vk::DECIMAL:
        return "Num Del";
    case vk::DIVIDE:
        return "Num /";
    case vk::NUMLOCK:
        return "Num Lock";
    case vk::SCROLL:
        return "Scroll Lock";
    case vk::OEM_1:
        return ";";
    // Named by its unshifted character, so with Ctrl it reads Ctrl+=, while the numpad key reads
    // Ctrl+Num +.
    case vk::OEM_PLUS:
        return "=";
    case vk::OEM_COMMA:
        return ",";
    case vk::OEM_MINUS:
        return "-";
    case vk::OEM_PERIOD:
        return ".";
    case vk::OEM_2:
        return "/";
    case vk::OEM_3:
        return "`";
    case vk::OEM_4:
        return "[";
    case vk::OEM_5:
        return "\\";
    case vk::OEM_6:
        return "]";
    case vk::OEM_7:
        return "'";
    // Same text as OEM_5, so a name cannot be turned back into a single key code.
    case vk::OEM_102:
        return "\\";
    default:
        return std::string();
    }
}

// Each part brings its own plus sign, so the result goes straight in front of a key name: Shift
// and Ctrl give Shift+Ctrl+. The arguments run shift, ctrl, alt, unlike those of the manager's
// searches.
std::string shiftStateString(bool shift, bool ctrl, bool alt) {
    std::string s;
    if (shift) s += "Shift+";
    if (ctrl) s += "Ctrl+";
    if (alt) s += "Alt+";
    return s;
}

std::string shortCutText(uint16_t key, bool shift, bool ctrl, bool alt) {
    std::string s = shiftStateString(shift, ctrl, alt);
    // A held modifier can arrive both as the key and as its flag; the prefix alone gives Ctrl+,
    // where adding the name would give Ctrl+Ctrl. Enter and Escape are cut the same way, so text
    // that has to name Enter must come from keyName.
    switch (key) {
    case vk::RETURN:
    case vk::SHIFT:
    case vk::CONTROL:
    case vk::MENU:
    case vk::ESCAPE:
        return s;
    default:
        // Key 0 has no name, so a keyless entry without modifiers gives an empty string.
        return s + keyName(key);
    }
}
