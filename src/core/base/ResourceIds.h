#pragma once
// Control ids of the dialog templates. The numbers are those the dialogs have always
// used; tests and the view interface address controls by them.

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDC_STATIC = -1,

    // start-up dialog (template 132)
    IDD_TESTCTLINIT = 132,
    IDC_INIT_SERIES_STATIC = 1106,
    IDC_INIT_SERIES_LIST = 1116,
    IDC_INIT_PROGRESS = 1080,

    // main window (template 102)
    IDD_QUORVANT = 102,
    IDC_BTN_SAVE = 1113,
    IDC_BTN_LOAD = 1114,
    IDC_BTN_ID = 1116,
    IDC_BTN_READALL = 1112,
    IDC_BTN_DOWNLOAD = 1115,
    IDC_COMM = 1039,
    IDC_STATIC_SERIES = 1052,
    IDC_TREE_GROUP = 1083,
    IDC_LIST_PARAM = 1033,
    IDC_LBL_SPEED = 1089,
    IDC_LBL_VOLTAGE = 1090,
    IDC_LBL_CURRENT = 1091,
    IDC_MON_SPEED = 1094,
    IDC_MON_VOLTAGE = 1095,
    IDC_MON_CURRENT = 1096,
    IDC_LBL_GIVEN = 1099,
    IDC_LBL_FEEDBACK = 1103,
    IDC_MON_GIVEN = 1100,
    IDC_MON_FEEDBACK = 1104,
    IDC_RUN_STATE = 1105,
    IDC_RUN_INFO = 1106,
    IDC_RADIO_ACTIVE = 1086,
    IDC_RADIO_ALL = 1087,
    IDC_EDIT_SPEED = 1084,
    IDC_BTN_SET = 1085,
    IDC_STATIC_TARGET = 1053,
    IDC_BTN_ENABLE = 1047,
    IDC_BTN_FORWARD = 1049,
    IDC_BTN_REVERSE = 1050,
    IDC_BTN_STOP = 1051,
    IDC_STATIC_PORTINFO = 1054,
    IDC_STATIC_PORTSTATE = 1040,
    IDC_BTN_CONFIG = 1057,
    IDC_BTN_OPENPORT = 1041,
    // the tool windows beyond the parameter work, small buttons after D
    IDC_BTN_COMPARE = 1130,
    IDC_BTN_TREND = 1131,
    IDC_BTN_TRAFFIC = 1132,
    IDC_BTN_SCAN = 1133,

    // parameter modify dialog (template 150)
    IDD_PARAM_MODIFY = 150,
    IDC_MOD_CODE = 1099,
    IDC_MOD_VALUE = 1103,
    IDC_MOD_DEFAULT = 1100,
    IDC_MOD_NAME = 1102,
    IDC_MOD_ATTR = 1104,
    IDC_MOD_HEX = 1123,
    IDC_MOD_RANGE = 1105,
    IDC_MOD_LBL_VALUE = 1107,
    IDC_MOD_LBL_DEFAULT = 1108,
    IDC_MOD_LBL_HEX = 1120,

    // progress dialogs (templates 151, 153) and download confirmation (154)
    IDD_UPDATE_PARAM = 151,
    IDD_DOWNLOAD_PARAM = 153,
    IDD_DOWNLOAD_SELECT = 154,
    IDC_BATCH_PROGRESS = 1111,

    // serial port settings (template 135)
    IDD_SERIAL_SET = 135,
    IDC_CB_BAUD = 1059,
    IDC_CB_DATABITS = 1060,
    IDC_CB_STOPBITS = 1062,
    IDC_CB_PARITY = 1061,
    IDC_CB_PORT = 1063,
    IDC_LBL_BAUD = 1064,
    IDC_LBL_DATABITS = 1065,
    IDC_LBL_STOPBITS = 1066,
    IDC_LBL_PARITY = 1067,
    IDC_LBL_PORT = 1071,
    IDC_GRP_SERIAL = 1070,
    IDC_SERIAL_INFO = 1073,
    IDC_NET_ADDRESS = 1141,   // the network address of the chosen port
    IDC_BTN_ADD_NET = 1142,   // "Add network port..."

    // servo ID (template 152) and About (template 100)
    IDD_SERVO_ID = 152,
    IDC_EDIT_SERVOID = 1113,
    IDD_ABOUT = 100,
    IDC_ABOUT_VERSION = 1058,
    IDC_ABOUT_NOTICE = 1075,
};
