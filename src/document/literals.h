// The program's hidden literals: texts kept out of plain sight, decoded with DecodeStr where
// they are used. Each comment names the role only; keep the plain text out of the sources.
#pragma once

// product name: window and message titles, About box, map page
inline constexpr char kLitProductName[] = "pPaNucoo4t5w";
// GPX writer: "creator" attribute of the root
inline constexpr char kLitGpxCreator[] = "pPaNucoo4t5wmT7FSG+omLN/iPdWkBl2iPaNucoo4t5w3spMuty0YL7FY9aC";
// GPX writer: metadata link address
inline constexpr char kLitGpxLinkHref[] = "4PZ/OPSv3GK/Osbe4cy8YL0FRfNNYfdwR6J2OsO2";
// GPX writer: metadata link text
inline constexpr char kLitGpxLinkText[] = "pPaNucoo4t5wmhiE7Gds4t5UmLA2YCRUOCZUO1==";
// download worker: User-Agent request header
inline constexpr char kLitUserAgent[] = "qtKv4t5wu6l/3e+1xLA2YfdNiLUBYL7nmbZGutADYtUwYg+y3eS8";
// download worker: From request header
inline constexpr char kLitSender[] = "ifdQufZUEPZGutADYtUwYgJUrLboOL5U3sKGR0==";
// default home page link (About box)
inline constexpr char kLitHomeLink[] = "4PZ/OPSv3GK/Osbe4cy8YL0FRfNNYfdwR6J2OsO2";
// default comments page link (About box)
inline constexpr char kLitCommentsLink[] = "4PZ/OPSv3GK/Osbe4cy8YL0FRfNNYfdwR6J2OsO2ucKoYtpFiPSF4PZoY+==";
// comments page query: first name
inline constexpr char kLitCommentsQueryName1[] = "OPa2RPpei+==";
// comments page query: second name
inline constexpr char kLitCommentsQueryName2[] = "uCp8YLE=";
// default development page link (About box)
inline constexpr char kLitDevelopLink[] = "4PZ/OPSv3GK/Osbe4cy8YL0FRfNNYfdwR6J2OsO2RLpcRt52OgJjiLyw";
// the maker's product-family page (About box)
inline constexpr char kLitFamilyLink[] = "4PZ/OPSv3GK9i9OFRfNNYfdwR6JeYc/2OsKyiLpD4fE2";
// About box: first descriptive line
inline constexpr char kLitAboutLine1[] = "EcKFispGiPS1icbJOLK8YCZW3gdGY9p/RfS1utJQmPZGutADOGdBRfZ9RtpFmhiE7Gds4t5UmLR2OsyNiPS=";
// About box: second descriptive line
inline constexpr char kLitAboutLine2[] = "EcK0rfa8RcN/mgNex6d/4L71pPaNucoo4t5wmLZUispwY9dUOCS=";
// address of the remote map page
inline constexpr char kLitMapPageUrl[] = "4PZ/OPSv3GKoufdW3CZGutADYtUwYgJUrLboOL5U3sKGRGKouf+F4PZoY+==";
// map page query: name
inline constexpr char kLitMapQueryName[] = "uc58RtJ/";
// map page query: value
inline constexpr char kLitMapQueryValue[] = "iPaNucoo4t5w";
// update check address
inline constexpr char kLitUpdateUrl[] = "4PZ/OPSv3GKyOLZNiL7FiPaNucoo4t5w3spMuty0YL7FY9aC3cAjRtAD3CdjO+==";
// update query: name of the product identifier
inline constexpr char kLitUpdateQueryProduct[] = "OPa2RPpei+==";
// update query: name of the own build
inline constexpr char kLitUpdateQueryBuild[] = "uCp8YLE=";
// product identifier (sent in its encoded form, the answer repeats it)
inline constexpr char kLitProductId[] = "iPaNucoo4t5w3q7W";
// update answer: identity section
inline constexpr char kLitIniIdentitySection[] = "OPa2RPpei+==";
// update answer: identity key
inline constexpr char kLitIniIdentityKey[] = "4tE=";
// update answer: version section
inline constexpr char kLitIniVersionSection[] = "ispGOcU2Y1==";
// update answer: build key
inline constexpr char kLitIniBuildKey[] = "uCp8YLE=";
// update answer: version key
inline constexpr char kLitIniVersionKey[] = "ispGOcU2Y1==";
// update answer: link key of the version section and home key of the link section
inline constexpr char kLitIniHomeKey[] = "4LKoRE==";
// update answer: link section
inline constexpr char kLitIniLinkSection[] = "YLUF49S=";
// update answer: comments key
inline constexpr char kLitIniCommentsKey[] = "ucKoYtpFiPS=";
// update answer: message key
inline constexpr char kLitIniMessageKey[] = "YtpWOcbCRE==";
// update answer: message link key
inline constexpr char kLitIniMessageLinkKey[] = "YtpWOcbCRt58Ysw=";
// update answer: develop key
inline constexpr char kLitIniDevelopKey[] = "RLpcRt52O+==";
// stored settings: key of the update check's day
inline constexpr char kLitSettingsKey[] = "pPaNucoo4t5w";
// stored settings: value name of the update check's day
inline constexpr char kLitLastShownName[] = "qLbWibAjY9iF";
