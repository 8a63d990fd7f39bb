#!/usr/bin/env python3
"""Reads the resources of the built Tavik.exe back and compares them with the
table of what the program carries, one row per resource and language.

    check_resources.py TAVIK_EXE VERSION COPYRIGHT

VERSION is the program's (1.0.0.1) and COPYRIGHT its copyright line, as the
build gives them to the resources.

pefile (Debian's python3-pefile) walks the resource directory and reads the
version block; the dialog templates, the menu, the string table and the icon
group are read here from the bytes it hands over, as Windows reads them.
Every difference is printed with where it is; the exit code is 1 when any row
differs, when a resource is missing, or when the program carries one that is
not in the table.
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

JAPANESE, ENGLISH = 1041, 1033

# Resource types.
RT_ICON, RT_MENU, RT_DIALOG, RT_STRING, RT_GROUP_ICON = 3, 4, 5, 6, 14
RT_VERSION, RT_MANIFEST = 16, 24
TYPE_NAMES = {RT_ICON: "icon image", RT_MENU: "menu", RT_DIALOG: "dialog",
              RT_STRING: "string block", RT_GROUP_ICON: "icon", RT_VERSION: "version",
              RT_MANIFEST: "manifest"}

# Window and control styles.
WS_POPUP, WS_CHILD, WS_VISIBLE = 0x80000000, 0x40000000, 0x10000000
WS_CAPTION, WS_SYSMENU, WS_GROUP, WS_TABSTOP = 0x00C00000, 0x00080000, 0x00020000, 0x00010000
DS_SETFONT, DS_MODALFRAME, DS_CENTER = 0x40, 0x80, 0x800
WS_EX_TOOLWINDOW, WS_EX_APPWINDOW = 0x80, 0x40000
SS_LEFT, SS_ICON, SS_NOPREFIX = 0x0, 0x3, 0x80
BS_PUSHBUTTON, BS_DEFPUSHBUTTON = 0x0, 0x1
WINDOW_STYLES = [(WS_POPUP, "WS_POPUP"), (WS_CHILD, "WS_CHILD"), (WS_VISIBLE, "WS_VISIBLE"),
                 (WS_CAPTION, "WS_CAPTION"), (WS_SYSMENU, "WS_SYSMENU"), (WS_GROUP, "WS_GROUP"),
                 (WS_TABSTOP, "WS_TABSTOP")]
DIALOG_STYLES = WINDOW_STYLES + [(DS_CENTER, "DS_CENTER"), (DS_MODALFRAME, "DS_MODALFRAME"),
                                 (DS_SETFONT, "DS_SETFONT")]
EX_STYLES = [(WS_EX_TOOLWINDOW, "WS_EX_TOOLWINDOW"), (WS_EX_APPWINDOW, "WS_EX_APPWINDOW")]
# A control's low word means what its class makes of it.
CONTROL_TYPES = {"STATIC": (0x1F, {SS_LEFT: "SS_LEFT", SS_ICON: "SS_ICON"},
                            [(SS_NOPREFIX, "SS_NOPREFIX")]),
                 "BUTTON": (0xF, {BS_PUSHBUTTON: "BS_PUSHBUTTON",
                                  BS_DEFPUSHBUTTON: "BS_DEFPUSHBUTTON"}, [])}

IDOK, IDCANCEL, IDC_STATIC = 1, 2, -1
ID_APP_EXIT = 57665
ID_SETTINGS_EDIT = 32773
# The settings dialog's control styles, as the resource compiler gives them.
WS_BORDER, WS_VSCROLL = 0x00800000, 0x00200000
BS_GROUPBOX = 0x7
LBS_NOTIFY, LBS_NOINTEGRALHEIGHT = 0x1, 0x100
ES_AUTOHSCROLL = 0x80
CBS_DROPDOWN, CBS_DROPDOWNLIST, CBS_AUTOHSCROLL = 0x2, 0x3, 0x40
MF_POPUP, MF_END = 0x10, 0x80

# Predefined window classes, as a template may name them by number.
CLASS_ORDINALS = {0x80: "BUTTON", 0x81: "EDIT", 0x82: "STATIC", 0x83: "LISTBOX",
                  0x84: "SCROLLBAR", 0x85: "COMBOBOX"}

VOS__WINDOWS32, VFT_APP = 0x4, 0x1

FONT = {"points": 9, "face": "ＭＳ Ｐゴシック"}
ENGLISH_FONT = {"points": 8, "face": "MS Shell Dlg"}


def style(value, names, cls=None):
    """A style as its number and, for reading a difference, its names."""
    words = [name for bit, name in names if value & bit]
    if cls in CONTROL_TYPES:
        mask, types, bits = CONTROL_TYPES[cls]
        words.append(types.get(value & mask, "type %d" % (value & mask)))
        words += [name for bit, name in bits if value & bit]
    return "0x%08x (%s)" % (value, " ".join(words) or "-")


def control(cls, text, ident, x, y, cx, cy, styles, exstyle=0):
    return {"class": cls, "text": text, "id": ident, "at": (x, y), "size": (cx, cy),
            "style": style(WS_CHILD | WS_VISIBLE | styles, WINDOW_STYLES, cls),
            "exstyle": style(exstyle, EX_STYLES)}


# ------------------------------------------------------------------ the table

def about_box(version, copyright_line):
    return {
        "template": "DIALOG",
        "at": (0, 0), "size": (295, 55),
        "style": style(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                       DIALOG_STYLES),
        "exstyle": style(0, EX_STYLES),
        "menu": None, "class": None,
        "caption": "Tavikのﾊﾞｰｼﾞｮﾝ情報",
        "font": FONT,
        "controls": [
            control("STATIC", "#128", IDC_STATIC, 11, 17, 20, 20, SS_ICON),
            control("STATIC", "Tavik Version " + version, IDC_STATIC, 40, 10, 190, 8,
                    SS_LEFT | SS_NOPREFIX | WS_GROUP),
            control("STATIC", copyright_line, IDC_STATIC, 40, 25, 190, 8, SS_LEFT | WS_GROUP),
            control("BUTTON", "OK", IDOK, 238, 7, 50, 14,
                    BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP),
        ],
    }


MAIN_DIALOG = {
    "template": "DIALOGEX",
    "help id": 0,
    "at": (0, 0), "size": (179, 105),
    "style": style(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                   DIALOG_STYLES),
    "exstyle": style(WS_EX_APPWINDOW | WS_EX_TOOLWINDOW, EX_STYLES),
    "menu": None, "class": None,
    "caption": "Tavik",
    "font": dict(FONT, weight=0, italic=0, charset=1),
    "controls": [
        dict(control("BUTTON", "閉じる(&C)", IDCANCEL, 120, 80, 50, 14,
                     BS_PUSHBUTTON | WS_TABSTOP), **{"help id": 0}),
    ],
}

STRINGS = {
    101: "Tavik のﾊﾞｰｼﾞｮﾝ情報(&A)...",
    # The settings dialog's boxes.
    104: "設定ファイルに書き込めません:",
    105: "この設定は使えません:",
    # The message boxes.
    200: "デバイスを開けません。",
    201: "パフォーマンス カウンターを開けません。PdhOpenQuery (Sta=%08x)",
    202: "パフォーマンス カウンターを追加できません。PdhAddCounter (Sta=%08x)",
    203: "設定ファイルに問題があります (残りの設定は使われます):",
    204: "%d 行目: %s",
}

SEPARATOR = {"item": "", "id": 0, "flags": 0}
TRAY_MENU = [
    {"popup": "MENU", "flags": 0, "items": [{"item": "設定(&S)...", "id": ID_SETTINGS_EDIT, "flags": 0},
                                            SEPARATOR,
                                            {"item": "終了(&X)", "id": ID_APP_EXIT, "flags": 0}]},
]

# The settings dialog: (class, Japanese text, English text, id, x, y, cx, cy, styles).
LABEL = SS_LEFT | WS_GROUP
PUSH = BS_PUSHBUTTON | WS_TABSTOP
LIST = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP
EDIT = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP
TYPED = CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP
CHOSEN = CBS_DROPDOWNLIST | WS_TABSTOP
SETTINGS_CONTROLS = [
    ("BUTTON", "ページ", "Pages", IDC_STATIC, 7, 7, 276, 98, BS_GROUPBOX),
    ("STATIC", "使えるページ:", "&Available:", IDC_STATIC, 14, 19, 90, 8, LABEL),
    ("LISTBOX", None, None, 1000, 14, 29, 90, 70, LIST),
    ("BUTTON", "追加(&A) >", "&Add >", 1002, 110, 40, 60, 14, PUSH),
    ("BUTTON", "< 外す(&R)", "< &Remove", 1003, 110, 58, 60, 14, PUSH),
    ("STATIC", "表示する順:", "&Shown, in this order:", IDC_STATIC, 176, 19, 100, 8, LABEL),
    ("LISTBOX", None, None, 1001, 176, 29, 100, 52, LIST),
    ("BUTTON", "上へ(&U)", "&Up", 1004, 176, 85, 48, 14, PUSH),
    ("BUTTON", "下へ(&D)", "&Down", 1005, 228, 85, 48, 14, PUSH),
    ("BUTTON", "バーの最大値", "Full scale of the bars", IDC_STATIC, 7, 109, 276, 50, BS_GROUPBOX),
    ("STATIC", "ディスク:", "D&isk:", IDC_STATIC, 14, 123, 54, 8, LABEL),
    ("EDIT", None, None, 1006, 70, 121, 66, 12, EDIT),
    ("STATIC", "ネットワーク:", "&Network:", IDC_STATIC, 14, 139, 54, 8, LABEL),
    ("EDIT", None, None, 1007, 70, 137, 66, 12, EDIT),
    ("STATIC", "温度:", "&Temperature:", IDC_STATIC, 146, 123, 60, 8, LABEL),
    ("EDIT", None, None, 1008, 208, 121, 68, 12, EDIT),
    ("STATIC", "例: 200MB/s、10MB/s、90C", "e.g. 200MB/s, 10MB/s, 90C", IDC_STATIC,
     146, 139, 130, 8, LABEL),
    ("BUTTON", "パネル", "Panel", IDC_STATIC, 7, 163, 276, 64, BS_GROUPBOX),
    ("STATIC", "大きさ:", "Si&ze:", IDC_STATIC, 14, 177, 54, 8, LABEL),
    ("COMBOBOX", None, None, 1009, 70, 175, 66, 100, TYPED),
    ("STATIC", "アドレス:", "Addressin&g:", IDC_STATIC, 146, 177, 60, 8, LABEL),
    ("COMBOBOX", None, None, 1010, 208, 175, 68, 60, CHOSEN),
    ("STATIC", "ピン配線:", "&Pins:", IDC_STATIC, 14, 193, 54, 8, LABEL),
    ("COMBOBOX", None, None, 1011, 70, 191, 66, 80, TYPED),
    ("STATIC", "バックライト:", "&Backlight:", IDC_STATIC, 146, 193, 60, 8, LABEL),
    ("COMBOBOX", None, None, 1012, 208, 191, 68, 60, CHOSEN),
    ("STATIC", "キー:", "&Keys:", IDC_STATIC, 14, 209, 54, 8, LABEL),
    ("EDIT", None, None, 1013, 70, 207, 206, 12, EDIT),
    ("STATIC", "デバイス:", "D&evice:", IDC_STATIC, 7, 237, 61, 8, LABEL),
    ("COMBOBOX", None, None, 1014, 70, 235, 213, 100, TYPED),
    ("STATIC", "サーバー待受:", "Ser&ver listen:", IDC_STATIC, 7, 253, 61, 8, LABEL),
    ("EDIT", None, None, 1015, 70, 251, 213, 12, EDIT),
    ("BUTTON", "OK", "OK", IDOK, 177, 270, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP),
    ("BUTTON", "キャンセル", "Cancel", IDCANCEL, 233, 270, 50, 14, PUSH),
]


def settings_dialog(caption, font, english_texts):
    return {
        "template": "DIALOGEX",
        "help id": 0,
        "at": (0, 0), "size": (290, 290),
        "style": style(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                       DIALOG_STYLES),
        "exstyle": style(0, EX_STYLES),
        "menu": None, "class": None,
        "caption": caption,
        "font": dict(font, weight=0, italic=0, charset=1),
        "controls": [dict(control(cls, english if english_texts else japanese, ident, x, y, cx, cy,
                                  styles), **{"help id": 0})
                     for cls, japanese, english, ident, x, y, cx, cy, styles in SETTINGS_CONTROLS],
    }


SETTINGS_DIALOG = settings_dialog("Tavik の設定", FONT, False)


def english(resource, font, caption, texts):
    """The English twin of a dialog: its font, caption and control texts, the rest the same."""
    twin = dict(resource, font=font, caption=caption)
    twin["controls"] = [dict(item, text=texts.get(item["text"], item["text"]))
                        for item in resource["controls"]]
    return twin


ENGLISH_MAIN_DIALOG = english(MAIN_DIALOG, dict(ENGLISH_FONT, weight=0, italic=0, charset=1),
                              "Tavik", {"閉じる(&C)": "&Close"})
ENGLISH_STRINGS = {
    101: "&About Tavik...",
    104: "The settings file cannot be written:",
    105: "These settings cannot be used:",
    200: "Device can't open !",
    201: "PdhOpenQuery (Sta=%08x)",
    202: "PdhAddCounter (Sta=%08x)",
    203: "Problems in the settings file (Tavik uses the rest of it):",
    204: "Line %d: %s",
}
ENGLISH_TRAY_MENU = [
    {"popup": "MENU", "flags": 0, "items": [{"item": "&Settings...", "id": ID_SETTINGS_EDIT,
                                             "flags": 0},
                                            SEPARATOR,
                                            {"item": "E&xit", "id": ID_APP_EXIT, "flags": 0}]},
]
ENGLISH_SETTINGS_DIALOG = settings_dialog("Tavik Settings", ENGLISH_FONT, True)

ICON = [{"size": (32, 32), "colours": 16, "bits per pixel": 4},
        {"size": (16, 16), "colours": 16, "bits per pixel": 4}]

def version_block(version, copyright_line):
    fields = tuple(int(field) for field in version.split("."))
    text = ", ".join(version.split("."))
    return {
        "file version": fields,
        "product version": fields,
        "flags mask": 0x3F,
        "flags": 0,
        "os": VOS__WINDOWS32,
        "type": VFT_APP,
        "string tables": {"041104B0": [
            ("CompanyName", ""),
            ("FileDescription", "Tavik MFC ｱﾌﾟﾘｹｰｼｮﾝ"),
            ("FileVersion", text),
            ("InternalName", "Tavik"),
            ("LegalCopyright", copyright_line),
            ("LegalTrademarks", ""),
            ("OriginalFilename", "Tavik.EXE"),
            ("ProductName", "Tavik ｱﾌﾟﾘｹｰｼｮﾝ"),
            ("ProductVersion", text),
        ]},
        "translations": [(JAPANESE, 1200)],
    }


MANIFEST = {
    "execution level": {"level": "asInvoker", "uiAccess": "false"},
    "supported OS": [
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
    ],
    "dpiAware": "true",
    "dpiAwareness": "PerMonitorV2, System",
    "dependencies": [{"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                      "version": "6.0.0.0", "processorArchitecture": "*",
                      "publicKeyToken": "6595b64144ccf1df", "language": "*"}],
}


# ------------------------------------------------------------------ readers

class Reader:
    """Little-endian fields from a resource's bytes, as the templates lay them out."""

    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def align(self, n):
        self.pos = (self.pos + n - 1) // n * n

    def text(self):
        """A zero-ended UTF-16 string."""
        end = self.pos
        while self.data[end:end + 2] != b"\0\0":
            end += 2
        value = self.data[self.pos:end].decode("utf-16-le")
        self.pos = end + 2
        return value

    def text_or_ordinal(self):
        """A template field that is empty (None), a number ("#N") or a string."""
        first = self.take("H")
        if first == 0:
            return None
        if first == 0xFFFF:
            return "#%d" % self.take("H")
        self.pos -= 2
        return self.text()


def read_dialog(data):
    r = Reader(data)
    extended = r.take("HH") == (1, 0xFFFF)
    if extended:
        help_id, exstyle, dlg_style = r.take("III")
    else:
        r.pos = 0
        dlg_style, exstyle = r.take("II")
    count, x, y, cx, cy = r.take("Hhhhh")
    dialog = {"template": "DIALOGEX" if extended else "DIALOG"}
    if extended:
        dialog["help id"] = help_id
    dialog.update({"at": (x, y), "size": (cx, cy), "style": style(dlg_style, DIALOG_STYLES),
                   "exstyle": style(exstyle, EX_STYLES), "menu": r.text_or_ordinal(),
                   "class": r.text_or_ordinal(), "caption": r.text()})
    if dlg_style & DS_SETFONT:
        font = {"points": r.take("H")}
        if extended:
            font["weight"], font["italic"], font["charset"] = r.take("HBB")
        font["face"] = r.text()
        dialog["font"] = font
    controls = []
    for _ in range(count):
        r.align(4)
        item = {}
        if extended:
            item["help id"], item_exstyle, item_style = r.take("III")
        else:
            item_style, item_exstyle = r.take("II")
        x, y, cx, cy = r.take("hhhh")
        ident = r.take("i" if extended else "h")
        cls = r.text_or_ordinal()
        if cls and cls.startswith("#"):
            cls = CLASS_ORDINALS.get(int(cls[1:]), cls)
        cls = cls.upper() if cls else cls
        item.update({"class": cls, "text": r.text_or_ordinal(), "id": ident, "at": (x, y),
                     "size": (cx, cy), "style": style(item_style, WINDOW_STYLES, cls),
                     "exstyle": style(item_exstyle, EX_STYLES)})
        extra = r.take("H")
        if extra:
            item["creation data"] = data[r.pos:r.pos + extra].hex()
            r.pos += extra
        controls.append(item)
    dialog["controls"] = controls
    if r.pos < len(data.rstrip(b"\0")):
        dialog["bytes after the controls"] = len(data) - r.pos
    return dialog


def read_menu(data):
    r = Reader(data)
    header = r.take("HH")
    if header != (0, 0):
        return {"header": header}

    def level():
        items = []
        while True:
            flags = r.take("H")
            if flags & MF_POPUP:
                entry = {"popup": r.text()}
                entry["flags"] = flags & ~(MF_POPUP | MF_END)
                entry["items"] = level()
            else:
                ident = r.take("H")
                entry = {"item": r.text(), "id": ident, "flags": flags & ~MF_END}
            items.append(entry)
            if flags & MF_END:
                return items

    return level()


def read_strings(blocks):
    """Every non-empty string of the string blocks, by id."""
    strings = {}
    for block, data in blocks.items():
        r = Reader(data)
        for i in range(16):
            length = r.take("H")
            if length:
                strings[(block - 1) * 16 + i] = data[r.pos:r.pos + 2 * length].decode("utf-16-le")
                r.pos += 2 * length
    return strings


def read_icon(group, images):
    """The icon group's entries, each checked against the image it names."""
    r = Reader(group)
    reserved, kind, count = r.take("HHH")
    if (reserved, kind) != (0, 1):
        return {"header": (reserved, kind)}
    entries = []
    named = set()
    for _ in range(count):
        width, height, colours, _, _, bits, size, ident = r.take("BBBBHHIH")
        entry = {"size": (width or 256, height or 256), "colours": colours,
                 "bits per pixel": bits}
        named.add(ident)
        image = images.get(ident)
        if image is None:
            entry["image"] = "missing"
        else:
            # The image is a DIB whose height counts the colour and the mask rows.
            _, bi_width, bi_height, _, bi_bits = struct.unpack_from("<IiiHH", image)
            if (bi_width, bi_height // 2, bi_bits) != (entry["size"] + (bits,)):
                entry["image"] = "%d x %d, %d bits per pixel" % (bi_width, bi_height // 2, bi_bits)
            if len(image) != size:
                entry["image bytes"] = "%d, the group says %d" % (len(image), size)
        entries.append(entry)
    entries += [{"image %d" % ident: "not in the group"} for ident in sorted(set(images) - named)]
    return entries


def read_version(pe):
    fixed = pe.VS_FIXEDFILEINFO[0]

    def four(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    version = {
        "file version": four(fixed.FileVersionMS, fixed.FileVersionLS),
        "product version": four(fixed.ProductVersionMS, fixed.ProductVersionLS),
        "flags mask": fixed.FileFlagsMask,
        "flags": fixed.FileFlags,
        "os": fixed.FileOS,
        "type": fixed.FileType,
        "string tables": {},
        "translations": [],
    }
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            version["string tables"][table.LangID.decode()] = [
                (key.decode(), value.decode()) for key, value in table.entries.items()]
        for var in getattr(info, "Var", []):
            for key, value in var.entry.items():
                if key == b"Translation":
                    words = [int(word, 16) for word in value.split()]
                    version["translations"] = list(zip(words[0::2], words[1::2]))
    return version


def read_manifest(data):
    if data.startswith(b"\xef\xbb\xbf"):
        return {"encoding": "has a byte-order mark"}
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        return {"xml": str(error)}

    def local(element):
        return element.tag.rsplit("}", 1)[-1]

    found = {"execution level": None, "supported OS": [], "dpiAware": None,
             "dpiAwareness": None, "dependencies": []}
    for element in root.iter():
        name = local(element)
        if name == "requestedExecutionLevel":
            found["execution level"] = dict(element.attrib)
        elif name == "supportedOS":
            found["supported OS"].append(element.get("Id"))
        elif name in ("dpiAware", "dpiAwareness"):
            found[name] = (element.text or "").strip()
        elif name == "dependentAssembly":
            for identity in element:
                if local(identity) == "assemblyIdentity":
                    found["dependencies"].append(dict(identity.attrib))
    return found


# ------------------------------------------------------------------ comparing

def differences(expected, found, where=""):
    """Where found differs from expected, one line each."""
    if isinstance(expected, dict) and isinstance(found, dict):
        lines = []
        for key in expected:
            if key not in found:
                lines.append("%s%s: missing" % (where, key))
            else:
                lines += differences(expected[key], found[key], "%s%s: " % (where, key))
        lines += ["%s%s: not expected (%r)" % (where, key, found[key])
                  for key in found if key not in expected]
        return lines
    if isinstance(expected, list) and isinstance(found, list):
        lines = []
        for i, (e, f) in enumerate(zip(expected, found)):
            lines += differences(e, f, "%s[%d] " % (where, i))
        lines += ["%s[%d] missing (%r)" % (where, i, e)
                  for i, e in enumerate(expected) if i >= len(found)]
        lines += ["%s[%d] not expected (%r)" % (where, i, f)
                  for i, f in enumerate(found) if i >= len(expected)]
        return lines
    if expected != found:
        return ["%sexpected %r, found %r" % (where, expected, found)]
    return []


def main(argv):
    if len(argv) != 4:
        print("usage: " + __doc__.strip().splitlines()[3].strip(), file=sys.stderr)
        return 2
    pe = pefile.PE(argv[1])
    version, copyright_line = argv[2], argv[3]
    about = about_box(version, copyright_line)
    english_about = english(about, ENGLISH_FONT, "About Tavik", {})

    # Every resource's bytes, by type, id and language.
    resources = {}
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in directory.entries if directory else []:
        for name in kind.directory.entries:
            for lang in name.directory.entries:
                ident = name.id if name.name is None else str(name.name)
                key = (kind.id if kind.name is None else str(kind.name), ident, lang.id)
                resources[key] = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)

    def of(kind, language):
        return {ident: data for (k, ident, lang), data in resources.items()
                if k == kind and lang == language}

    # (row, language, the resources it covers, expected, how to read them)
    rows = []
    for language, tag, about, main_dialog, strings, menu, settings in [
            (JAPANESE, "Japanese", about, MAIN_DIALOG, STRINGS, TRAY_MENU, SETTINGS_DIALOG),
            (ENGLISH, "English", english_about, ENGLISH_MAIN_DIALOG, ENGLISH_STRINGS,
             ENGLISH_TRAY_MENU, ENGLISH_SETTINGS_DIALOG)]:
        rows += [
            ("100 IDD_ABOUTBOX, dialog, " + tag, language, [(RT_DIALOG, 100)], about,
             lambda l=language: read_dialog(of(RT_DIALOG, l)[100])),
            ("102 IDD_TAVIK_DIALOG, extended dialog, " + tag, language, [(RT_DIALOG, 102)],
             main_dialog, lambda l=language: read_dialog(of(RT_DIALOG, l)[102])),
            ("101 IDS_ABOUTBOX and 200-204 the message boxes, strings, " + tag, language,
             [(RT_STRING, 101 // 16 + 1), (RT_STRING, 200 // 16 + 1)], strings,
             lambda l=language: read_strings(of(RT_STRING, l))),
            ("129 IDR_TRAYMENU, menu, " + tag, language, [(RT_MENU, 129)], menu,
             lambda l=language: read_menu(of(RT_MENU, l)[129])),
            ("103 IDD_SETTINGS, extended dialog, " + tag, language, [(RT_DIALOG, 103)],
             settings, lambda l=language: read_dialog(of(RT_DIALOG, l)[103])),
        ]
    # The icon, the version block and the manifest are the same for every language.
    rows += [
        ("128 IDR_MAINFRAME, icon", JAPANESE, [(RT_GROUP_ICON, 128)] +
         [(kind, ident) for kind, ident, _ in resources if kind == RT_ICON], ICON,
         lambda: read_icon(of(RT_GROUP_ICON, JAPANESE)[128], of(RT_ICON, JAPANESE))),
        ("1 VS_VERSION_INFO, version", JAPANESE, [(RT_VERSION, 1)],
         version_block(version, copyright_line),
         lambda: read_version(pe)),
        ("1 CREATEPROCESS_MANIFEST_RESOURCE_ID, manifest", JAPANESE, [(RT_MANIFEST, 1)],
         MANIFEST, lambda: read_manifest(of(RT_MANIFEST, JAPANESE)[1])),
    ]

    failed = 0
    covered = set()
    for name, language, keys, expected, read in rows:
        lines = []
        for kind, ident in keys:
            covered.add((kind, ident, language))
            if (kind, ident, language) not in resources:
                lines.append("%s %s, language %d: missing" % (
                    TYPE_NAMES.get(kind, kind), ident, language))
        if not lines:
            lines += differences(expected, read())
        failed += bool(lines)
        print("%-4s %s" % ("FAIL" if lines else "ok", name))
        for line in lines:
            print("       " + line)

    extra = sorted((str(kind), str(ident), lang) for kind, ident, lang in resources
                   if (kind, ident, lang) not in covered)
    print("%-4s no resource outside the table" % ("FAIL" if extra else "ok"))
    failed += bool(extra)
    for kind, ident, lang in extra:
        print("       %s %s, language %d" % (
            TYPE_NAMES.get(int(kind), kind) if kind.isdigit() else kind, ident, lang))

    passed = len(rows) + 1 - failed
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
