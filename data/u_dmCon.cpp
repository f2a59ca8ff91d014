/*
 * Sets up the program's connection module: Settings::builtIn gathers the built-in hosts, ports,
 * passwords and CA certificates. The constructor applies them to the company connection conZub and
 * the directory connection conZubMob, then declares the login's queries and the grid styles. The
 * header's member initialisers bind all four queries to conZub, so declareQueries only gives them
 * SQL, parameters and fields and takes the field handles the login reads. declareStyles copies
 * each style of the library's sheet into the cxStyleN member its name numbers. The module opens no
 * query itself: the login sets conZub's server, port, database and TLS mode and opens the queries.
 */
#include "data/u_dmCon.h"

#include "korvat_settings.h"

using korvat::grid::GridStyle;
using korvat::pg::SslMode;

TdmCon::Settings TdmCon::Settings::builtIn()
{
    namespace s = korvat::settings;
    // The braced list fills Settings in member order: the directory's host, port and password,
    // then the company's, then the directory's and the company's certificates. Reordering the
    // members of Settings would put values into the wrong fields without a compile error wherever
    // the types agree.
    return {QString::fromUtf8(s::directoryHost), s::directoryPort, QString::fromUtf8(s::directoryPassword),
            QString::fromUtf8(s::companyHost), s::companyPort, QString::fromUtf8(s::companyPassword),
            QByteArray(s::directoryRootCertificates), QByteArray(s::companyRootCertificates)};
}

// The connections and the queries bound to conZub are built by the header's member initialisers
// before this body runs; the body configures both connections first and only then declares the
// queries.
TdmCon::TdmCon(const Settings &settings, QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmCon"));

    // Both connect as the role zub and require TLS; the login relaxes the company connection to
    // what its server offers. A connection given CA certificates verifies its server instead, and
    // the login's relaxing leaves it so.
    const auto configure = [](korvat::pg::Connection &connection, const QString &host, int port, const QString &database,
                              const QString &password, const QByteArray &rootCertificates, bool disconnected) {
        connection.setServer(host);
        connection.setPort(port);
        connection.setDatabase(database);
        connection.setUsername(QStringLiteral("zub"));
        connection.setPassword(password);
        connection.setSslMode(SslMode::Require);
        connection.setRootCertificates(rootCertificates);
        connection.setDisconnectedMode(disconnected);
    };
    // The company's database: replaced by the login; released between operations.
    configure(conZub, settings.companyHost, settings.companyPort, QStringLiteral("zub1"), settings.companyPassword,
              settings.companyRootCertificates, true);
    // A row another ERP user holds locked fails the write after a few seconds instead of freezing the
    // program for as long as the other transaction lasts.
    conZub.setLockTimeout(5000);
    // The company directory: encrypted, and connected once for the rest of the run.
    configure(conZubMob, settings.directoryHost, settings.directoryPort, QStringLiteral("zub_mob"),
              settings.directoryPassword, settings.directoryRootCertificates, false);

    declareQueries();
    declareStyles();
}

void TdmCon::declareQueries()
{
    // A row comes back only when both the user name and the password value match. The login sends
    // either the typed password or its SHA-256 hex, as the company's pw_hash_type says, and reads
    // zero rows as a wrong user or password.
    dsEmitent.setSql(QStringList{"select *", "from emitent", "where emitent = :pEmitent",
                                 "  and operator_parola = :pP", ";"});
    dsEmitent.declareParam(QStringLiteral("pEmitent"), korvat::pg::ParamType::String);
    dsEmitent.declareParam(QStringLiteral("pP"), korvat::pg::ParamType::String);
    // Each string names a column and describes it with the codes after the name; field() below
    // looks a handle up by that name, after addFields has listed it.
    dsEmitent.addFields({
    "emitent S100 R", "emitent_corect S100", "este_emitent B R", "este_operator B R", "este_comisionar B R",
    "este_sofer B R", "operator_parola S256", "cod_casier_pos S10", "banca_eu_default S100",
    "cont_banca_eu_default S28", "casa S50", "moneda S3", "magazie_sursa_default S5",
    "magazie_dest_default S5", "functie S30", "eu_punct_lucru S50 R", "com_int S25", "loc S25",
    "nr_obiect S20", "ci_nume S30", "ci_serie S3", "ci_nr S25", "ci_data_elib D", "ci_elib S25", "cnp S25",
    "transport_mijloc S25", "transport_nr S25", "da_nu_schimbare_pl B R", "da_nu_adaugare_partener B R",
    "da_nu_adaugare_articol B R", "da_nu_acces_la_politica_pret B R", "da_nu_modif_data_listare B R",
    "da_nu_acces_limita_creditare B R", "prez_of_stoc_fact_cl B R", "prez_of_stoc_av_exp B R",
    "prez_of_stoc_bte B R", "prez_of_stoc_bc B R", "pret_fact_cl_cu_tva B R", "da_nu_fact_pe_calc B R",
    "da_nu_modif_nr_fact_pe_calc B R", "da_nu_fact_autocopy B R", "da_nu_aviz_autocopy B R",
    "da_nu_modif_data_livrare B R", "nr_zile_prezentare_doc I", "data_ins D R", "da_nu_fact_ci_rosu B",
    "em_email_adr S50", "tel_fix S30", "tel_mobil S30", "proc_comisionar F", "em_outgoing_email_server S50",
    "em_outgoing_email_port I", "em_outgoing_email_secure B R", "em_outgoing_email_user S50",
    "em_outgoing_email_psw S50", "em_outlook B R", "lang S15", "rol_web S25", "rol_win S25",
    "web_theme S25", "discontinued B R", "data_export T", "data_import T", "vede_pret_stoc B",
    "da_nu_generare_op B R",
    });
    // The login copies this into glEuPL once dsEmitent has its row; until this line runs, the
    // handle is the empty one the header declares.
    dsEmitenteu_punct_lucru = dsEmitent.field(QStringLiteral("eu_punct_lucru"));

    // Matches the application name regardless of case, and only among active rows; the login
    // passes the program's title and reads no row as the application being unavailable.
    dsAplicatieMob.setSql(QStringList{"select *", "from aplicatie_mob",
                                      "where lower(aplicatie_mob) = lower(:pAplicatieMob)", "  and activ", ";"});
    dsAplicatieMob.declareParam(QStringLiteral("pAplicatieMob"), korvat::pg::ParamType::String);
    dsAplicatieMob.addFields({
    "aplicatie_mob S100 R", "activ B R", "obs M",
    });

    // No parameters and no filter, so the whole eu table is read. The login takes jas_ip from the
    // current row after opening the query, or after refreshing it when an earlier login left it
    // open.
    dsEu.setSql(QStringList{"select *", "from eu", ";"});
    dsEu.addFields({
    "cod_cci S20 R", "atribut_fiscal S3", "tip_societate S20", "reg_comert_jud S5", "reg_comert_nr S7",
    "reg_comert_data D", "reg_comert_jud_suc S5", "reg_comert_nr_suc S7", "reg_comert_data_suc D",
    "cnp_a S13", "eu S100", "eu_sediu S30", "data_incep_activitate D R", "trezoreria S100",
    "trezoreria_cont S28", "data_gen_fact D", "tara S3 R", "localit S30 R", "adresa S100 R", "telefon S50",
    "fax S50", "email_adr S50", "web_adr S50", "nr_insp_munca S15", "nr_pers_hand_suta_ang F",
    "da_nu_modif_ore_prez B", "da_nu_dimin_avans_cu_ret B", "formula_calcul_co S30", "proc_avans_co F",
    "formula_calcul_avans_q S30", "formula_calcul_penalitati I", "proc_avans F", "rotunjire_avans I",
    "rotunjire_lichidare I", "proc_diminuare_bugetari F", "nr_autorizatie_alcool S30", "metoda_stoc S4 R",
    "da_nu_scadere_stoc_in_viitor B R", "da_nu_impozit_profit B R", "da_nu_nevoi_firma B R",
    "da_nu_platitor_tva_in_vama B", "proc_impozit_profit F", "proc_deductibilitate F",
    "prez_of_stoc_fact_cl B R", "da_nu_postcalcul B R", "prez_of_stoc_av_exp B R", "prez_of_stoc_bte B R",
    "prez_of_stoc_bc B R", "pret_fact_cl_cu_tva B R", "pret_nir_cu_tva B R", "pret_cmd_client_cu_tva B R",
    "da_nu_tva_neexigibil B R", "da_nu_list_fact_pr_ctl B R", "da_nu_list_fact_neop_stoc B R",
    "da_nu_bon_pe_calc B R", "da_nu_cmd_pe_extrasb B R", "da_nu_fact_pe_calc B R",
    "da_nu_fact_autocopy B R", "da_nu_aviz_autocopy B R", "da_nu_nir_in_mag_dest B R",
    "tip_contabilitate S20 R", "da_nu_politica_pret_punct_lucru B R", "da_nu_nota_c_fara_restrictie B R",
    "da_nu_mon_cont_tip_doc B R", "data_denominare D R", "da_nu_balanta_pe_obiective B R",
    "da_nu_rezervare_stoc B R", "da_nu_contare_avz_c B R", "da_nu_contare_nirad B R", "norma F R",
    "data_avans D", "data_lichidare D", "strada S50", "nr_strada S10", "bloc S10", "scara S5", "etaj S5",
    "apt S5", "sector S1", "cod_postal_adresa S6", "sup_eu_denumire S100", "sup_eu_cui S13", "eu_cui S13",
    "eu_cif S13", "eu_reprezentant_legal S100", "val_limita_casa_lei F", "proc_penaliz_intirziere F",
    "cod_forma_proprietate F", "cod_forma_organizare F", "cod_tip_societate F", "cod_caen S6",
    "cod_siruta F", "tip_administrare_soc S50", "capital_social S100", "da_nu_autoinchidere_cmd_client B R",
    "da_nu_autoinchidere_cmd_furn B R", "da_nu_institutie_publica B R", "casa_asig_sanatate S2",
    "nr_licenta_turism S20", "da_nu_balanta_pe_subunitati B R", "da_nu_b_casa_stoc B R",
    "da_nu_b_casa_articol B R", "da_nu_salarii_in_postcalcul B R", "da_nu_turism_in_comision B R",
    "da_nu_confirmare_comanda B R", "da_nu_micro_intreprindere B R", "da_nu_tva_nededus_cont_separat B R",
    "jas_ip M", "jas_ip_ext M", "mod_plata_tva S20", "gln S13", "reges_cod_tip_angajator S20",
    "reges_cod_forma_organizare S70", "reges_cod_forma_juridica S48", "reges_cod_tip_societate S30",
    "reges_cod_forma_proprietate S8", "reges_cod_act_id_pf S25",
    });
    // The login stores this as glJasIP and picks http when it contains 8080, https otherwise.
    dsEujas_ip = dsEu.field(QStringLiteral("jas_ip"));

    // The user's grant to the application: the user name is matched exactly and the application
    // name regardless of case; no row means the application is not available to that user.
    dsAplicatieMobEmitent.setSql(QStringList{"select *", "from aplicatie_mob_emitent",
                                             "where emitent = :pEmitent",
                                             "  and lower(aplicatie_mob) = lower(:pAplicatieMob)", ";"});
    dsAplicatieMobEmitent.declareParam(QStringLiteral("pEmitent"), korvat::pg::ParamType::String);
    dsAplicatieMobEmitent.declareParam(QStringLiteral("pAplicatieMob"), korvat::pg::ParamType::String);
    dsAplicatieMobEmitent.addFields({
    "aplicatie_mob S100 R", "emitent S100 R", "rol M",
    });
    dsAplicatieMobEmitentrol = dsAplicatieMobEmitent.field(QStringLiteral("rol"));
}

// The grid style repository: fourteen styles and the sheet that assigns them to the grid's parts. The
// grid library holds their values; each cxStyleN is the style of the slot that names it.
void TdmCon::declareStyles()
{
    // The whole sheet comes from the grid library; the loop below only mirrors its styles into the
    // named members, so code that refers to cxStyleN gets the same values.
    GridTableViewStyleSheetDevExpress = korvat::grid::devExpressStyleSheet();
    // The members are listed in number order, so a style numbered N is found at index N - 1.
    GridStyle *const styles[] = {&cxStyle1, &cxStyle2, &cxStyle3, &cxStyle4, &cxStyle5, &cxStyle6, &cxStyle7,
                                 &cxStyle8, &cxStyle9, &cxStyle10, &cxStyle11, &cxStyle12, &cxStyle13, &cxStyle14};
    const QLatin1String prefix("cxStyle");
    // Each present style's name is cut after the prefix and read as its number: cxStyle7 gives
    // "7", then 7, then index 6, so its value lands in cxStyle7. An empty slot in the sheet is
    // skipped and leaves that member as constructed.
    for (const std::optional<GridStyle> &style : GridTableViewStyleSheetDevExpress.styles)
        if (style)
            *styles[style->name.mid(prefix.size()).toInt() - 1] = *style;
}
