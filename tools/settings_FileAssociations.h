// The file associations page's filters: comma-separated extension lists of pictures,
// videos, music and documents, and one of the user's own.
#pragma once

#include "settings.h"

#include <string>

namespace settings::file_associations {

using zq::TSetting;

inline constexpr TSetting<std::wstring> Pictures{
    L"Edit_FA_Filter1",
    L"bmp,cam,crw,cr2,cur,dcx,dds,ecw,emf,eps,ps,gif,hdp,wdp,iff,lbm,jls,jp2,jpc,j2k,jpf,jpg,jpeg,jpe,jpm,kdc,mng,"
    L"jng,nlm,nol,ngg,gsm,pbm,pcd,pcx,pgm,png,ppm,psd,psp,tga,raw,tif,tiff,wmf"};
inline constexpr TSetting<std::wstring> Videos{
    L"Edit_FA_Filter2",
    L"swf,flv,avi,mpg,mpe,mpeg,mpeg1,mpeg2,mpeg4,mov,wmv,3g2,3gp,3gp2,3gpp,mkv,mka,mp4,mqv,qt,qtl,divx,vob"};
inline constexpr TSetting<std::wstring> Music{
    L"Edit_FA_Filter3",
    L"aif,mid,midi,rmi,med,mp3,ogg,ra,wav,wma,cda,flac,mod,stm,s3m,s3z,xm,xmz,669,amf,voc,m3u,m3u8,pls,b4s,wpl,asx,"
    L"aac,ac3"};
// The blanks belong to the designed text.
inline constexpr TSetting<std::wstring> Documents{
    L"Edit_FA_Filter4",
    L"pdf,pdx,xdp,fdf,xfdf, pot,potm,potx,pps,ppsm,ppsx,ppt,pptm,pptx, doc,docx,docm,dot,dotm,dotx,wri,rtf,ott,stw,"
    L"sdw,sxw,hwp,odt,wpd, 123,csv,dbf,ods,slk,wk1,wks,xlw,ots,ott,stc,stw,sdc,sds,xlt,xltm,xltx,xls,xlsb,xlsm,xlsx"};
inline constexpr TSetting<std::wstring> Own{L"Edit_FA_Filter5", L""};

// Filters 1 to 5 in order.
inline constexpr const TSetting<std::wstring>* Filters[] = {&Pictures, &Videos, &Music, &Documents, &Own};

} // namespace settings::file_associations
