# Build-time signing of libraries for the signer check.
#
# The build makes one Ed25519 key pair of its own the first time it is needed, in
# <build>/signing/ (build-signer.pem, readable by its owner only, and build-signer.pub, the public key in hex).
# It is never committed: every build tree has its own key, and a host root that should accept the build's
# libraries lists that public key ("orsasign signers <build>/signing/build-signer.pub").

set(PANEHOST_SIGNING_KEY ${PROJECT_BINARY_DIR}/signing/build-signer.pem)
set(PANEHOST_SIGNING_PUBLIC_KEY ${PROJECT_BINARY_DIR}/signing/build-signer.pub)

# panehost_signing_key(): the custom target "panehost_signing_key" that makes the key pair once.
function(panehost_signing_key)
  if(TARGET panehost_signing_key)
    return()
  endif()
  add_custom_command(
    OUTPUT ${PANEHOST_SIGNING_KEY} ${PANEHOST_SIGNING_PUBLIC_KEY}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/signing
    COMMAND ${CMAKE_COMMAND} -E remove -f ${PANEHOST_SIGNING_KEY} ${PANEHOST_SIGNING_PUBLIC_KEY}
    COMMAND $<TARGET_FILE:orsasign> keygen ${PANEHOST_SIGNING_KEY} ${PANEHOST_SIGNING_PUBLIC_KEY}
    COMMENT "Making the build's signing key"
    VERBATIM)
  add_custom_target(panehost_signing_key DEPENDS ${PANEHOST_SIGNING_KEY} ${PANEHOST_SIGNING_PUBLIC_KEY})
  # Only an order dependency: relinking the tool must not make a new key.
  add_dependencies(panehost_signing_key orsasign)
endfunction()

# panehost_sign(<target>...): writes "<file>.sig" beside each target's file every time it is linked.
function(panehost_sign)
  panehost_signing_key()
  foreach(target IN LISTS ARGN)
    add_dependencies(${target} panehost_signing_key)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND $<TARGET_FILE:orsasign> sign ${PANEHOST_SIGNING_KEY} $<TARGET_FILE:${target}>
      COMMENT "Signing ${target}"
      VERBATIM)
  endforeach()
endfunction()
