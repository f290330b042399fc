// The rights the system knows: the named rights that the service's checks ask for and the table of all of
// them, which the schema seeds into the rights list. Each GUID text is written once, here.
#pragma once

#include <array>
#include <string_view>

// The named rights that the service's own checks ask for; the table `UserrightGuids` below refers to them.
namespace Userright {
// clients
inline constexpr std::string_view ClientsAdd = "{A894C07D-2741-4709-9FBE-A256DFC8F11E}";
inline constexpr std::string_view ClientsDelete = "{6454AEBD-656C-4E3E-A230-A1E41D594112}";
inline constexpr std::string_view ClientsEdit = "{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7}";
inline constexpr std::string_view ClientsView = "{8E8B55ED-2E21-4C03-923D-ADF737765737}";
inline constexpr std::string_view ClientsSeeAll = "{7295AB51-6E7F-4475-9530-99D830C8A10F}";
inline constexpr std::string_view ClientsSeeOwnWorkgroups = "{D623E27E-5BA6-47FD-9F90-BAB956B26858}";
inline constexpr std::string_view ClientsSeeProjectsInCharge = "{F58285A4-BA16-475F-AB83-10CE1E652536}";
inline constexpr std::string_view ClientsSeeWorkgroupsInCharge1 = "{3C6B063F-DBB3-47B4-A92A-21BCD1980743}";
inline constexpr std::string_view ClientsSeeWorkgroupsInCharge2 = "{708CF960-F7DD-45EF-BD7F-861090A912F0}";
// contacts
inline constexpr std::string_view ContactsAdd = "{6D541D32-938C-448D-BB48-2DD2D7C67B47}";
inline constexpr std::string_view ContactsDelete = "{54EE44FC-3093-47D4-9E89-374D2523223A}";
inline constexpr std::string_view ContactsEdit = "{6F1D8B94-3D5B-46C1-9944-C18D6EB9EAC9}";
inline constexpr std::string_view ContactsView = "{57D6299B-A147-4192-ACDC-4BDCA7DA8BD7}";
// projects
inline constexpr std::string_view ProjectsView = "{2DCD7453-58BA-4440-83E8-3CA08B366BBE}";
inline constexpr std::string_view ProjectsAdd = "{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}";
inline constexpr std::string_view ProjectsDelete = "{33F1480F-C719-4B2E-B0BA-D236B5F18099}";
inline constexpr std::string_view ProjectsEdit = "{529C4168-02E3-416A-A780-1DFD32E205EF}";
inline constexpr std::string_view ProjectsAddThird = "{49D76834-FEAC-4C90-96CB-2367EE07DAEA}";
inline constexpr std::string_view ProjectsAddSecond = "{1C2713CF-49D7-47DD-9640-107BC475D322}";
inline constexpr std::string_view TimesStartFirst = "{B7408842-1B9D-4E3D-B95F-A0AE60D9201F}";
inline constexpr std::string_view ProjectsAssignUsers = "{51C5FE95-DDEE-4BA6-AD37-900AC81F00F8}";
inline constexpr std::string_view ProjectsSeeAll = "{A7668ECE-1613-4022-9A9C-0018AC108697}";
inline constexpr std::string_view ProjectsSeeOwnWorkgroups = "{725BEECE-DEFB-46E0-B765-1A60898389C9}";
inline constexpr std::string_view ProjectsSeeInCharge = "{B7D5D86C-64EE-495B-B3C9-06225AC2C998}";
inline constexpr std::string_view ProjectsSeeWorkgroupsInChargeByUser = "{3C702241-D40E-49C0-808C-06E535AC7110}";
inline constexpr std::string_view ProjectsSeeWorkgroupsInChargeByProject = "{B3F945EF-B288-410B-97D6-41E850E7185B}";
// tasks
inline constexpr std::string_view TasksView = "{E5573A42-083E-4E4E-9ACA-2C1F97982384}";
inline constexpr std::string_view TasksAdd = "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}";
inline constexpr std::string_view TasksDelete = "{AE95B9F5-EA9B-44A7-8998-D1EF1B3B9E29}";
inline constexpr std::string_view TasksEdit = "{A4567FFD-A97F-45D0-BECC-D43F41DA884F}";
inline constexpr std::string_view TimesStartSecond = "{503FA8A4-3F72-4405-8B7E-94D843537C08}";
inline constexpr std::string_view TasksSeePool = "{052B2DB3-1DF5-46E9-B0A4-433D40F6A1A9}";
inline constexpr std::string_view TasksSeeAll = "{FF458781-83B3-48EB-9E93-B6057BE6A808}";
inline constexpr std::string_view TasksSeeOwnWorkgroups = "{BAFA82ED-4258-4C37-98C3-DB6AE3ED77B3}";
inline constexpr std::string_view TasksSeeProjectsInCharge = "{CF9D0FC8-2AB6-40F1-806D-2EE29AF2C02D}";
inline constexpr std::string_view TasksSeeWorkgroupsInChargeByProject = "{95DEC90E-D490-43FF-885A-68C0E677E6B4}";
inline constexpr std::string_view TasksSeeWorkgroupsInChargeByUser = "{6EF89218-D098-47B6-8271-E4C0ADCC9F53}";
// time records
inline constexpr std::string_view TimesAdd = "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}";
inline constexpr std::string_view TimesView = "{D05DD8A7-E73B-45F4-AE0D-598EB8E72A5E}";
inline constexpr std::string_view TimesEdit = "{C0065FAC-336C-4BC3-B332-0142E7CA2825}";
inline constexpr std::string_view TimesDelete = "{68EBCEC7-E92B-4BAF-9730-D43FBB64E437}";
inline constexpr std::string_view TimesSplit = "{EC8B5999-0B3F-4977-A0D3-775F32B126EF}";
inline constexpr std::string_view TimesSeeAll = "{2B9A3674-79DB-4292-8AB6-E76B36D0FF5B}";
inline constexpr std::string_view TimesSeeOwnWorkgroups = "{1DB4BDCD-AD9A-4736-9F10-390AD11443B9}";
inline constexpr std::string_view TimesSeeProjectsInCharge = "{530BA599-4406-4B51-9CBB-F9B3BEAEC79E}";
inline constexpr std::string_view TimesSeeWorkgroupsInChargeByUser = "{67EC9708-9AFC-4851-B348-FE2F0A55D85F}";
inline constexpr std::string_view TimesSeeWorkgroupsInChargeByProject = "{A923689F-87B6-4985-B0B4-4E4AA9055239}";
// text phrases, activities, price groups
inline constexpr std::string_view TextphrasesAdd = "{6C7E6063-1121-4B96-8FA7-A18B8718C12B}";
inline constexpr std::string_view TextphrasesDelete = "{88725461-0E70-4731-AC24-B32F16A3B8BA}";
inline constexpr std::string_view TextphrasesEdit = "{C9A59C70-9906-4D8C-8653-B0F24A935693}";
inline constexpr std::string_view TextphrasesView = "{4BABA7B8-0B1A-4054-A7B3-8006C0AE6D9A}";
inline constexpr std::string_view Activities = "{ABC06B2B-D45E-420B-9919-D3029262D38E}";
inline constexpr std::string_view Pricegroups = "{E84BD909-669E-4A9C-9B26-3638EFC531FC}";
// users
inline constexpr std::string_view UsersAdd = "{8E71043A-90D4-441F-861F-88914BFCF9DC}";
inline constexpr std::string_view UsersView = "{68EBD255-2ED0-470B-BB2E-AA52AF2237EB}";
inline constexpr std::string_view UsersEdit = "{9B669BA4-AFD5-4ED9-A6D7-319C777D4D72}";
inline constexpr std::string_view UsersDelete = "{8A8496EC-D645-4C02-961E-9C3615C4435E}";
inline constexpr std::string_view UsersSeeAll = "{54741AD2-6B8C-436F-A4E8-F4AF2F344CFC}";
inline constexpr std::string_view UsersSeeOwnWorkgroups = "{85A43101-D60E-4B08-A996-ABC35DB9455E}";
inline constexpr std::string_view UsersSeeProjectsInCharge = "{0CE26B79-C09D-4AD6-ABF3-45B8D33A41A8}";
inline constexpr std::string_view UsersSeeWorkgroupsInCharge = "{B1BBCAB7-B373-453E-BB8B-E89444225E91}";
// reports
inline constexpr std::string_view Reports = "{509E215F-CE3B-40BE-9A21-9C5433B56F6C}";
// project items
inline constexpr std::string_view ProjectitemsAdd = "{8EE421EE-4802-4445-A4BF-BA4AD059E068}";
inline constexpr std::string_view ProjectitemsDelete = "{4524B3F9-7BFF-4561-BA16-77F889E7A2D4}";
inline constexpr std::string_view ProjectitemsEdit = "{7129F5DD-7EC1-413C-9DC9-DF0931B70AEF}";
inline constexpr std::string_view ProjectitemsView = "{6F4CDD8E-3620-445A-8F89-E5582A75B693}";
inline constexpr std::string_view ProjectitemsSeeAll = "{50969E0C-304E-42B1-B635-7643D6DD6F9F}";
inline constexpr std::string_view ProjectitemsSeeOwnWorkgroups = "{2D23FECF-1345-4F3F-9921-D66C5CF60220}";
inline constexpr std::string_view ProjectitemsSeeProjectsInCharge = "{B42D400D-6B7E-43B3-B488-7CFBE65EE5D8}";
inline constexpr std::string_view ProjectitemsSeeWorkgroupsInChargeByUser = "{0E0FE194-04F6-4A7D-BDE9-33703B3FF5A9}";
inline constexpr std::string_view ProjectitemsSeeWorkgroupsInChargeByProject = "{6FAF8738-B309-454B-BE1C-039F4EEA467C}";
// catalogue items (no delete right of their own: deleting takes the edit right)
inline constexpr std::string_view CatalogitemsView = "{330114F9-51D4-4BBB-98DC-113F6DCEC7D8}";
inline constexpr std::string_view CatalogitemsEdit = "{91E604EF-9766-453D-BD8B-1B091ED9961A}";
inline constexpr std::string_view CatalogitemsAdd = "{6BB9538C-5631-48D5-A85B-E62340345F74}";
// workgroups and user groups
inline constexpr std::string_view WorkgroupsEdit = "{A3357743-FB09-4C23-9AE3-2BDCB95985C8}";
inline constexpr std::string_view WorkgroupsDelete = "{29F29149-E094-42A7-8780-AAF06D842F35}";
inline constexpr std::string_view WorkgroupsSeeAll = "{1BA654B7-1691-48B0-85A5-EEA8C6064298}";
inline constexpr std::string_view UsergroupsEdit = "{E4E46CBF-D592-4A42-B63B-16E5C79C1722}";
inline constexpr std::string_view UsergroupsDelete = "{CA2BD12C-DD1C-4602-B24A-8D880F3AE631}";
// documents
inline constexpr std::string_view DocumentsAdd = "{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA}";
inline constexpr std::string_view DocumentsDelete = "{E616F2CA-8141-45A1-A831-E1F1A3368A8F}";
inline constexpr std::string_view DocumentsEdit = "{D40E1CB3-EF39-447C-AC39-C57903E91F0C}";
inline constexpr std::string_view DocumentsView = "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}";
inline constexpr std::string_view DocumentsSeeAll = "{6F77FC85-5A21-4110-BBB5-EF58806FC355}";
inline constexpr std::string_view DocumentsSeeOwnWorkgroups = "{0194DF1F-BA97-4C01-9722-DB2376273490}";
inline constexpr std::string_view DocumentsSeeProjectsInCharge = "{78CF49B5-64D7-4E94-8746-E5F1F3D02887}";
inline constexpr std::string_view DocumentsSeeWorkgroupsInCharge = "{BD9B8905-D35D-415D-B82A-E4BA1CE8ADBB}";
// notes and note categories
inline constexpr std::string_view NotesAdd = "{87007CB1-302F-4505-9241-C16A685F6058}";
inline constexpr std::string_view NotesDelete = "{071339B4-EE19-4C70-9A8B-DF280B0F4571}";
inline constexpr std::string_view NotesEdit = "{AFA8E00F-D449-4F42-A8B0-4B9592173460}";
inline constexpr std::string_view NotesView = "{16B24BD3-6ED8-4CD0-9506-3814899C834E}";
inline constexpr std::string_view NoteCategoriesAdd = "{12910D94-E70E-4CB8-91A9-455B41E808B1}";
inline constexpr std::string_view NoteCategoriesEdit = "{9C3D976B-16C5-4BF6-A190-B1CB4EB862BA}";
inline constexpr std::string_view NoteCategoriesDelete = "{473EE15F-CA44-4C7F-A0F4-D51AADE1100F}";
inline constexpr std::string_view NotesSeeAll = "{30B35779-E7FF-4E6E-AE42-F893521E2511}";
inline constexpr std::string_view NotesSeeProjectsInCharge = "{C98899B0-FE74-486D-865A-23335F62A311}";
// catalogues (none of these is among the known rights below)
inline constexpr std::string_view ProjecttypesAdd = "{DC8902D0-F5AF-4BF1-A755-B6DEC2177576}";
inline constexpr std::string_view ProjecttypesEdit = "{5A9016EF-F93B-4CBF-BDB2-36E1A87509D3}";
inline constexpr std::string_view ProjecttypesDelete = "{A71F6F7C-3F12-4DCF-9F10-9786F312227B}";
inline constexpr std::string_view ProjectstatesEdit = "{DC2B8B40-AFFB-46CD-82B6-DE6998B6DD81}";
inline constexpr std::string_view TaskstatesEdit = "{2C3C4DAB-6163-4A64-86AE-3B1028E1991B}";
inline constexpr std::string_view TodoCategoriesAdd = "{D3CD1C8E-1412-4716-867E-55CB1BFF8D07}";
inline constexpr std::string_view TodoCategoriesEdit = "{C0E96CBE-D9D5-4B54-9297-D3EF98A1EA1A}";
inline constexpr std::string_view TodoCategoriesDelete = "{F1ACD3A0-5E4F-4C5C-8B3B-B82E2B62F9C9}";
inline constexpr std::string_view UserfieldsEdit = "{62EDCA4C-24FB-4A36-9B4A-7CE26A926453}";
// history, and the writes of activities and price groups (not among the known rights either)
inline constexpr std::string_view HistoryView = "{97454784-78A0-45E1-9337-8AB95575CBEE}";
inline constexpr std::string_view HistoryEdit = "{0D4AAD32-8D8A-44E6-8573-A77F61AF54DF}";
inline constexpr std::string_view HistoryAdd = "{6FB29001-9BFA-49FD-ADF8-83964DCA798F}";
inline constexpr std::string_view HistoryDelete = "{01BCA05A-2B01-4998-BF96-44F617B6FE07}";
inline constexpr std::string_view ActivitiesEdit = "{64875EBD-35A3-4C8E-9ADA-0E2EAE9D9D6D}";
inline constexpr std::string_view ActivitiesAdd = "{5B099DBC-F45B-4588-BF83-3D49B1C02009}";
inline constexpr std::string_view ActivitiesDelete = "{65AC0B20-B43C-4BDD-983A-AFB21F727D40}";
inline constexpr std::string_view PricegroupsEdit = "{05C5B2A7-36DC-487A-A1AE-4D1B597F8A2E}";
inline constexpr std::string_view PricegroupsAdd = "{28B661E6-7753-4D42-9955-C8D99543B59A}";
inline constexpr std::string_view PricegroupsDelete = "{9FA03EB6-5C0A-44C8-AB29-67F02C888D1C}";

// Not a right: the key of the administrators user group, whose members hold every right.
inline constexpr std::string_view AdministratorsGroup = "{D57E371C-56A4-4EA4-8C6F-069A0C94F217}";
}  // namespace Userright

// The 118 rights that the system knows, in the order of the rights list. Rights that no check of the
// service asks for are written here only.
inline constexpr std::array<std::string_view, 118> UserrightGuids = {
    Userright::ClientsAdd,
    Userright::ClientsDelete,
    Userright::ClientsEdit,
    Userright::ClientsView,
    Userright::ClientsSeeAll,
    Userright::ClientsSeeOwnWorkgroups,
    Userright::ClientsSeeProjectsInCharge,
    Userright::ClientsSeeWorkgroupsInCharge1,
    Userright::ClientsSeeWorkgroupsInCharge2,
    Userright::ContactsAdd,
    Userright::ContactsDelete,
    Userright::ContactsEdit,
    Userright::ContactsView,
    Userright::ProjectsView,
    Userright::ProjectsAdd,
    Userright::ProjectsDelete,
    Userright::ProjectsEdit,
    Userright::ProjectsAddThird,
    Userright::ProjectsAddSecond,
    "{DA884D14-7A3B-4BDA-8B00-7C6476CCD6A4}",
    "{E4481336-5FDE-4E8C-A639-63B3DB66643F}",
    "{B3190A36-63C7-4138-82E4-71CA5A22DB75}",
    Userright::TimesStartFirst,
    Userright::ProjectsAssignUsers,
    "{41A57DF1-F1C4-492D-AE43-32B7F0519150}",
    Userright::ProjectsSeeAll,
    Userright::ProjectsSeeOwnWorkgroups,
    Userright::ProjectsSeeInCharge,
    Userright::ProjectsSeeWorkgroupsInChargeByUser,
    Userright::ProjectsSeeWorkgroupsInChargeByProject,
    Userright::TasksView,
    Userright::TasksAdd,
    Userright::TasksDelete,
    Userright::TasksEdit,
    "{D4CC0818-C202-4946-B8BD-FCF4AF17DE0D}",
    Userright::TimesStartSecond,
    Userright::TasksSeePool,
    "{F6A37531-4358-47B8-A39D-5016D23046C8}",
    "{2B0A3D2E-C8D3-4779-87E4-97DED5D02907}",
    Userright::TasksSeeAll,
    Userright::TasksSeeOwnWorkgroups,
    Userright::TasksSeeProjectsInCharge,
    Userright::TasksSeeWorkgroupsInChargeByProject,
    Userright::TasksSeeWorkgroupsInChargeByUser,
    Userright::TimesAdd,
    Userright::TimesView,
    Userright::TimesEdit,
    Userright::TimesDelete,
    "{D2F41ADE-2EB6-43DD-98CD-6C33819B192D}",
    "{B2494F86-DA10-4332-8075-4BDAE0FB89C0}",
    Userright::TimesSplit,
    "{C5BB8406-C60C-47AE-98AB-19E35C372FB3}",
    "{8CAB763A-5496-4AD5-AAFA-71188D9AD6FF}",
    Userright::TimesSeeAll,
    Userright::TimesSeeOwnWorkgroups,
    Userright::TimesSeeProjectsInCharge,
    Userright::TimesSeeWorkgroupsInChargeByUser,
    Userright::TimesSeeWorkgroupsInChargeByProject,
    Userright::TextphrasesAdd,
    Userright::TextphrasesDelete,
    Userright::TextphrasesEdit,
    Userright::TextphrasesView,
    Userright::Activities,
    Userright::Pricegroups,
    "{6CEE49C1-32DE-4987-86F8-4A8E74B1EE38}",
    Userright::UsersAdd,
    Userright::UsersView,
    Userright::UsersEdit,
    Userright::UsersDelete,
    Userright::UsersSeeAll,
    Userright::UsersSeeOwnWorkgroups,
    Userright::UsersSeeProjectsInCharge,
    Userright::UsersSeeWorkgroupsInCharge,
    "{F7B986BC-D895-4AE2-8263-BE474081947A}",
    Userright::Reports,
    "{BB731869-571D-4903-879C-A4F3EB2E60EE}",
    "{AE95E823-5F1F-4A3F-AADF-62BC43CC3109}",
    "{B45A119F-5F08-4DB7-B0AD-E6F78BE2889E}",
    "{EF923F0B-7B81-4639-89AE-182FC2354071}",
    "{860D9E51-AB62-4645-9143-F85780FE2761}",
    "{D196094B-6174-4D60-A298-2E65EFECFC51}",
    "{C4745CB9-2539-4847-BDB0-518F444C3A2E}",
    "{A02E7A1D-7590-4A87-9337-46B4EB130E87}",
    "{5C12D380-E4BA-4354-8DB3-C527E5FD8308}",
    "{BF5EF980-405D-4E80-82E0-ADA560CF4588}",
    "{20F6C897-65CC-4265-A635-2D0944D37EAA}",
    "{0E136049-3DE1-4A55-9620-85F382C630C5}",
    "{92432E24-A7C0-494E-A4FC-0BEBC02BD9A2}",
    "{CA50A37B-8946-4501-B5F5-CCE8D06ECF8C}",
    Userright::ProjectitemsAdd,
    Userright::ProjectitemsDelete,
    Userright::ProjectitemsEdit,
    Userright::ProjectitemsView,
    Userright::ProjectitemsSeeAll,
    Userright::ProjectitemsSeeOwnWorkgroups,
    Userright::ProjectitemsSeeProjectsInCharge,
    Userright::ProjectitemsSeeWorkgroupsInChargeByUser,
    Userright::ProjectitemsSeeWorkgroupsInChargeByProject,
    Userright::DocumentsAdd,
    Userright::DocumentsDelete,
    Userright::DocumentsEdit,
    Userright::DocumentsView,
    Userright::DocumentsSeeAll,
    Userright::DocumentsSeeOwnWorkgroups,
    Userright::DocumentsSeeProjectsInCharge,
    Userright::DocumentsSeeWorkgroupsInCharge,
    Userright::NotesAdd,
    Userright::NotesDelete,
    Userright::NotesEdit,
    Userright::NotesView,
    Userright::NoteCategoriesAdd,
    Userright::NoteCategoriesEdit,
    Userright::NoteCategoriesDelete,
    Userright::NotesSeeAll,
    "{0905586A-E968-49CE-96F7-BD97DC6E3C44}",
    Userright::NotesSeeProjectsInCharge,
    "{9A3B3767-D8EA-4B72-9D47-6BD4C9EF18BE}",
    "{D9970138-EB61-4684-88FF-DB4A877A4411}",
};
